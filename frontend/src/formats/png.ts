import {
  bitdepth,
  chip,
  choice,
  dither,
  hidden,
  metadata,
  progressive,
  quality,
  slider,
  upperChoices,
} from "./fields";
import { NOT_IN_PLAN_DASHED, type FormatTable } from "./types";

export const png: FormatTable = {
  option: "pngOption",
  tab: { title: "PNG", target: "png" },
  fields: [
    slider("compression", 9, "compression", [0, 9], 1),
    progressive(0),
    choice(
      "filter",
      "none",
      "filter",
      upperChoices("none", "sub", "up", "avg", "paeth", "all"),
      4,
    ),
    chip("palette", true, "palette", 1),
    quality(75, 0),
    dither(2),
    bitdepth(8, 8, 3),
    hidden("effort", "int", 7),
    metadata(5),
  ],
  notInPlan: NOT_IN_PLAN_DASHED,
};
