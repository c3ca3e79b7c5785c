/**
 * The backend's format registry, as its generated description gives it:
 * which extensions the pages take in, which the built-in codecs read, and
 * the targets offered. Nothing else in the pages lists formats.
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
