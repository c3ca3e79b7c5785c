import { chip, formatTable, progressive, quality, slider } from "./fields";
import { NOT_IN_PLAN } from "./types";

/**
 * The record's restart interval, subsampling and metadata fields have no
 * control: neither route reads them (the settings' own metadata choice says
 * what every output keeps).
 */
export const jpeg = formatTable(
  "jpgOption",
  { title: "JPEG", target: "jpg" },
  [
    quality(0),
    progressive(0),
    chip("optimize_coding", "optimizeCoding", 1),
    chip("trellis_quant", "trellisQuant", 2),
    chip("overshoot_deringing", "overshootDeringing", 3),
    chip("optimize_scans", "optimizeScans", 4),
    slider("quant_table", "quantizationTable", 1),
  ],
  ["restart_interval", "subsample_mode", "keep", ...NOT_IN_PLAN],
);
