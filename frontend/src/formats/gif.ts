import {
  bitdepth,
  chip,
  dither,
  hidden,
  metadata,
  progressive,
  slider,
} from "./fields";
import { NOT_IN_PLAN_DASHED, type FormatTable } from "./types";

export const gif: FormatTable = {
  option: "gifOption",
  tab: { title: "GIF", target: "gif" },
  fields: [
    dither(1),
    hidden("effort", "int", 7),
    bitdepth(6, 8, 0),
    slider("interframe-maxerror", 32, "interframeMaxerror", [0, 32], 2, {
      real: true,
    }),
    chip("reuse", true, "reusePalette", 1),
    slider("interpalette-maxerror", 32, "interpaletteMaxerror", [0, 256], 3, {
      real: true,
    }),
    progressive(0),
    metadata(4),
  ],
  notInPlan: NOT_IN_PLAN_DASHED,
};
