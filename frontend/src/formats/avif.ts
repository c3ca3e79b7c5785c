import {
  bitdepth,
  hidden,
  lossless,
  metadata,
  quality,
  subsampling,
} from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

export const avif: FormatTable = {
  option: "avifOption",
  tab: { title: "AVIF", target: "avif" },
  fields: [
    quality(40, 0),
    bitdepth(8, 16, 1),
    lossless(0),
    hidden("effort", "int", 4),
    subsampling(2),
    metadata(3),
  ],
  notInPlan: ["compression", "encoder", ...NOT_IN_PLAN],
};
