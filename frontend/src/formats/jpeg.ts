import {
  chip,
  metadata,
  progressive,
  quality,
  slider,
  subsampling,
} from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

export const jpeg: FormatTable = {
  option: "jpgOption",
  tab: { title: "JPEG", target: "jpg" },
  fields: [
    quality(75, 0),
    progressive(0),
    chip("optimize_coding", true, "optimizeCoding", 1),
    chip("trellis_quant", false, "trellisQuant", 2),
    chip("overshoot_deringing", false, "overshootDeringing", 3),
    chip("optimize_scans", false, "optimizeScans", 4),
    slider("quant_table", 3, "quantizationTable", [0, 8], 1),
    metadata(3, { notForTool: true }),
    slider("restart_interval", 16, "restartInterval", [0, 2147483647], 2, {
      numberField: true,
      notForTool: true,
    }),
    subsampling(4, { notForTool: true }),
  ],
  notInPlan: NOT_IN_PLAN,
};
