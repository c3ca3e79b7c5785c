import { hidden } from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

/** JPEG XL has no panel and no target choice: its values come only from plans. */
export const jxl: FormatTable = {
  option: "jxlOption",
  fields: [
    hidden("q", "int", 75),
    hidden("tier", "int", 2),
    hidden("distance", "int", 2, { real: true }),
    hidden("effort", "int", 9),
    hidden("lossless", "bool", false),
    hidden("keep", "string", "none"),
  ],
  notInPlan: NOT_IN_PLAN,
};
