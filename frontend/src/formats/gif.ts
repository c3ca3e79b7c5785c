import {
  bitdepth,
  chip,
  dither,
  formatTable,
  hidden,
  metadata,
  progressive,
  slider,
} from "./fields";
import { NOT_IN_PLAN_DASHED } from "./types";

export const gif = formatTable(
  "gifOption",
  { title: "GIF", target: "gif" },
  [
    dither(1),
    hidden("effort"),
    bitdepth(8, 0),
    slider("interframe-maxerror", "interframeMaxerror", 2),
    chip("reuse", "reusePalette", 1),
    slider("interpalette-maxerror", "interpaletteMaxerror", 3),
    progressive(0),
    metadata(4),
  ],
  NOT_IN_PLAN_DASHED,
);
