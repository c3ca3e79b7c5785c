/**
 * The backend's format registry and setting rows, as its generated
 * description gives them: which extensions the pages take in, which the
 * built-in codecs read, the targets offered, and every setting's and
 * option's key, type, default, range and choices. Nothing else in the pages
 * lists formats or writes a default.
 */
import type { ArgsType } from "../preferences/encoding";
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
  /** The settings' lossless mode makes its built-in outputs lossless. */
  losslessMode: boolean;
  option: string;
};

export const FORMATS: readonly FormatRow[] = described.formats as FormatRow[];

/** A field's row, as the description gives it. */
export type Row = {
  key: string;
  type: "int" | "real" | "bool" | "text" | "reals";
  default: string | number | boolean | null;
  range?: [number, number, number];
  choices?: string[];
};
/** An option record's row: also whether it reaches the tool and the built-in encoder. */
export type OptionRow = Row & { tool: boolean; builtIn: boolean };

export const OPTIONS = described.options as Record<string, OptionRow[]>;
export const SETTINGS = described.settings as Row[];

/** The plan type a row's values are stored as ("int" for every number). */
export function planType(row: Row): ArgsType {
  if (row.type === "bool") return "bool";
  if (row.type === "text") return "string";
  if (row.type === "int" || row.type === "real") return "int";
  return "json";
}

/** The row of the settings' own field key; throws for a key with none. */
export function settingRow(key: string): Row {
  const row = SETTINGS.find((r) => r.key === key);
  if (!row) throw new Error(`${key}: no such setting in the description`);
  return row;
}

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

/**
 * The targets the built-in route writes without changing a pixel, and
 * "originType" (a JPEG source is written again from its coefficients).
 */
export const LOSSLESS_TARGETS: readonly string[] = [
  "originType",
  ...FORMATS.filter(
    (f) => f.target && f.encode === "builtIn" && f.losslessMode,
  ).map((f) => f.name),
];

/** The formats offered as targets, in the order offered. */
export const TARGET_FORMATS: readonly FormatRow[] = FORMATS.filter(
  (f) => f.target,
);
