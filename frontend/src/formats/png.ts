import {
  bitdepth,
  chip,
  choice,
  dither,
  formatTable,
  hidden,
  metadata,
  progressive,
  quality,
  slider,
} from "./fields";
import { NOT_IN_PLAN_DASHED } from "./types";

export const png = formatTable(
  "pngOption",
  { title: "PNG", target: "png" },
  [
    slider("compression", "compression", 1),
    progressive(0),
    choice("filter", "filter", 4),
    chip("palette", "palette", 1),
    quality(0),
    dither(2),
    bitdepth(8, 3),
    hidden("effort"),
    metadata(5),
  ],
  NOT_IN_PLAN_DASHED,
);
