import {
  formatTable,
  hidden,
  lossless,
  metadata,
  quality,
  slider,
} from "./fields";
import { NOT_IN_PLAN } from "./types";

/** The tier and the distance keep the record's values: only plans set them. */
export const jxl = formatTable(
  "jxlOption",
  { title: "JXL", target: "jxl" },
  [
    quality(0),
    hidden("tier"),
    hidden("distance"),
    slider("effort", "effort", 1),
    lossless(2),
    metadata(3),
  ],
  NOT_IN_PLAN,
);
