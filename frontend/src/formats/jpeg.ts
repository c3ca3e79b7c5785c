import { metadata, subsampling } from "./choices";
import type { FormatTable } from "./types";

export const jpeg: FormatTable = {
  option: "jpgOption",
  tab: { title: "JPEG", target: "jpg" },
  fields: [
    { key: "q", type: "int", def: 75, control: "slider", label: "Quality", min: 1, max: 100, order: 0 },
    { key: "interlace", type: "bool", def: false, control: "switch", label: "progressiveImage", order: 0 },
    { key: "optimize_coding", type: "bool", def: true, control: "switch", label: "optimizeCoding", order: 1 },
    { key: "trellis_quant", type: "bool", def: false, control: "switch", label: "trellisQuant", order: 2 },
    { key: "overshoot_deringing", type: "bool", def: false, control: "switch", label: "overshootDeringing", order: 3 },
    { key: "optimize_scans", type: "bool", def: false, control: "switch", label: "optimizeScans", order: 4 },
    { key: "quant_table", type: "int", def: 3, control: "slider", label: "quantizationTable", min: 0, max: 8, order: 1 },
    metadata(3),
    {
      key: "restart_interval", type: "int", def: 16, control: "slider", label: "restartInterval",
      min: 0, max: 2147483647, order: 2, numberField: true,
    },
    subsampling(4),
  ],
};
