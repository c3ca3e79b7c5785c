/**
 * Builders for the rows of the format tables, so that each table reads as
 * one line per field: slider, choice, chip, or a field with no control.
 */
import type { ArgsType } from "../preferences/encoding";
import type {
  Choice,
  ChoiceField,
  HiddenField,
  SliderField,
  SwitchField,
} from "./types";

type SliderExtra = Pick<
  SliderField,
  "step" | "suffix" | "numberField" | "real" | "notForTool"
>;

export const slider = (
  key: string,
  def: number,
  label: string,
  [min, max]: [number, number],
  order: number,
  extra: SliderExtra = {},
): SliderField => ({
  key,
  type: "int",
  def,
  control: "slider",
  label,
  min,
  max,
  order,
  ...extra,
});

export const chip = (
  key: string,
  def: boolean,
  label: string,
  order: number,
): SwitchField => ({
  key,
  type: "bool",
  def,
  control: "switch",
  label,
  order,
});

export const choice = (
  key: string,
  def: string,
  label: string,
  choices: readonly Choice[],
  order: number,
): ChoiceField => ({
  key,
  type: "string",
  def,
  control: "choice",
  label,
  choices,
  order,
});

export const hidden = (
  key: string,
  type: ArgsType,
  def: string | number | boolean,
  extra: Pick<HiddenField, "real"> = {},
): HiddenField => ({
  key,
  type,
  def,
  control: "none",
  ...extra,
});

/** Recurring fields. */
export const quality = (def: number, order: number) =>
  slider("q", def, "Quality", [1, 100], order);
export const progressive = (order: number) =>
  chip("interlace", false, "progressiveImage", order);
export const lossless = (order: number) =>
  chip("lossless", false, "lossless", order);
export const dither = (order: number) =>
  slider("dither", 1, "dither", [0, 1], order, { step: 0.1, real: true });
export const bitdepth = (def: number, max: 8 | 16, order: number) =>
  slider("bitdepth", def, "bitdepth", [1, max], order, {
    suffix: max === 8 ? "(1, 2, 4, 8)" : "(1, 2, 4, 8, 12, 16)",
  });
/** Tile width and height, in pixels; the range is too wide to drag across. */
export const tileSizes = (order: number) => [
  slider("tile_width", 256, "tileWidth", [1, 32768], order, {
    numberField: true,
  }),
  slider("tile_height", 256, "tileHeight", [1, 32768], order + 1, {
    numberField: true,
  }),
];

const literal = (value: string, label: string): Choice => ({ value, label });

/** Metadata kept in the output. */
export const metadata = (
  order: number,
  extra: Pick<ChoiceField, "planDefault" | "notForTool"> = {},
) => ({
  ...choice(
    "keep",
    "none",
    "retainMetadata",
    [
      { value: "none", label: "none", translate: true },
      { value: "exif:xmp:iptc:icc:other:all", label: "all", translate: true },
    ],
    order,
  ),
  ...extra,
});

/** Chroma subsampling; the texts are shown as written. */
export const subsampling = (
  order: number,
  extra: Pick<ChoiceField, "notForTool"> = {},
) => ({
  ...choice(
    "subsample_mode",
    "off",
    "subsampleMode",
    upperChoices("off", "on", "auto"),
    order,
  ),
  ...extra,
});

/** Choices shown by their own upper-case text: "NONE" stores "none". */
export function upperChoices(...values: string[]): Choice[] {
  return values.map((v) => literal(v, v.toUpperCase()));
}

/** Choices with their texts given: [["auto", "Auto"], ...]. */
export function namedChoices(pairs: ReadonlyArray<[string, string]>): Choice[] {
  return pairs.map(([v, l]) => literal(v, l));
}
