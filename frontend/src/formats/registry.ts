/**
 * The backend's format registry, as its generated description gives it:
 * which extensions the pages take in, which the built-in codecs read, the
 * targets offered and which options the built-in encoders honour. Nothing
 * else in the pages lists formats.
 */
import described from "./described.json";

export type Route = "builtIn" | "engine" | "none";

export type FormatRow = {
  name: string;
  extensions: string[];
  label: string;
  decode: Route;
  encode: Route;
  listed: boolean;
  target: boolean;
  option: string;
};

export const FORMATS: readonly FormatRow[] = described.formats as FormatRow[];

/** One field of an option record, as the description gives it. */
type OptionRow = { key: string; tool: boolean; builtIn: boolean };
const OPTIONS = described.options as Record<string, OptionRow[]>;

/** Whether the built-in route writes the target format name itself. */
export const builtInWrites = (name: string) =>
  FORMATS.some((f) => f.name === name && f.encode === "builtIn");

/** Whether the built-in encoder reads field key of an option record. */
export const builtInReads = (option: string, key: string) =>
  OPTIONS[option]?.find((r) => r.key === key)?.builtIn ?? false;

const upper = (rows: readonly FormatRow[]) =>
  rows.flatMap((f) => f.extensions.map((e) => e.toUpperCase()));

/** Extensions a row may have, in capitals. */
export const ACCEPTED_TYPES: readonly string[] = upper(
  FORMATS.filter((f) => f.listed),
);

/** Extensions the built-in codecs read (no engine path set), in capitals. */
export const BUILT_IN_TYPES: readonly string[] = upper(
  FORMATS.filter((f) => f.decode === "builtIn"),
);

/** The formats offered as targets, in the order offered. */
export const TARGET_FORMATS: readonly FormatRow[] = FORMATS.filter(
  (f) => f.target,
);
