import type { ChoiceField, Choice } from "./types";

const literal = (value: string, label: string): Choice => ({ value, label });

/** Metadata kept in the output. */
export const metadata = (order: number): ChoiceField => ({
  key: "keep",
  type: "string",
  def: "none",
  control: "choice",
  label: "retainMetadata",
  order,
  choices: [
    { value: "none", label: "none", translate: true },
    { value: "exif:xmp:iptc:icc:other:all", label: "all", translate: true },
  ],
});

/** Chroma subsampling. */
export const subsampling = (order: number): ChoiceField => ({
  key: "subsample_mode",
  type: "string",
  def: "off",
  control: "choice",
  label: "subsampleMode",
  order,
  choices: [
    literal("off", "OFF"),
    literal("on", "ON"),
    literal("auto", "AUTO"),
  ],
});

/** Choices shown by their own upper-case text: "NONE" stores "none". */
export const upperChoices = (...values: string[]): Choice[] =>
  values.map((v) => literal(v, v.toUpperCase()));

/** Choices with their texts given: [["auto", "Auto"], ...]. */
export const namedChoices = (
  pairs: ReadonlyArray<[string, string]>,
): Choice[] => pairs.map(([v, l]) => literal(v, l));
