import { avif } from "./avif";
import { gif } from "./gif";
import { heif } from "./heif";
import { jp2k } from "./jp2k";
import { jpeg } from "./jpeg";
import { jxl } from "./jxl";
import { png } from "./png";
import { tiff } from "./tiff";
import type { FormatTable } from "./types";
import { webp } from "./webp";

export type * from "./types";
export { filterName } from "./types";

/** The formats in the order the default plan lists their filters. */
export const PLAN_FORMATS: readonly FormatTable[] = [
  webp,
  jpeg,
  png,
  avif,
  gif,
  heif,
  jp2k,
  jxl,
  tiff,
];

/** The formats with a panel, in the order of their tabs. */
export const PANEL_FORMATS: readonly FormatTable[] = [
  webp,
  jpeg,
  png,
  gif,
  tiff,
  heif,
  avif,
  jp2k,
  jxl,
];
