import {
  bitdepth,
  choice,
  hidden,
  metadata,
  namedChoices,
  quality,
  subsampling,
  upperChoices,
} from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

/** No progressive chip: neither the record nor the `vips` saver has such an option. */
export const heif: FormatTable = {
  option: "heifOption",
  tab: { title: "HEIF", target: "heif" },
  fields: [
    quality(40, 0),
    bitdepth(8, 16, 1),
    hidden("lossless", "bool", false),
    hidden("effort", "int", 4),
    subsampling(2),
    metadata(3),
    choice(
      "compression",
      "hevc",
      "compressionFormat",
      upperChoices("hevc", "avc", "jpeg", "av1"),
      4,
    ),
    choice(
      "encoder",
      "auto",
      "encoder",
      namedChoices([
        ["auto", "Auto"],
        ["aom", "AOM"],
        ["rav1e", "RAV1E"],
        ["svt", "SVT"],
        ["x265", "X265"],
      ]),
      5,
    ),
  ],
  notInPlan: NOT_IN_PLAN,
};
