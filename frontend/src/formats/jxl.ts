import { formatTable, hidden } from "./fields";
import { NOT_IN_PLAN } from "./types";

/** JPEG XL has no panel and no target choice: its values come only from plans. */
export const jxl = formatTable(
  "jxlOption",
  undefined,
  ["q", "tier", "distance", "effort", "lossless", "keep"].map(hidden),
  NOT_IN_PLAN,
);
