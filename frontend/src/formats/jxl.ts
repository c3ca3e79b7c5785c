import { hidden, lossless, metadata, quality, slider } from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

/** The tier and the distance keep the record's values: only plans set them. */
export const jxl: FormatTable = {
  option: "jxlOption",
  tab: { title: "JXL", target: "jxl" },
  fields: [
    quality(75, 0),
    hidden("tier", "int", 2),
    hidden("distance", "int", 2, { real: true }),
    slider("effort", 9, "effort", [1, 9], 1),
    lossless(0),
    metadata(2),
  ],
  notInPlan: NOT_IN_PLAN,
};
