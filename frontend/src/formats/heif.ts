import {
  bitdepth,
  choice,
  formatTable,
  hidden,
  metadata,
  quality,
  subsampling,
} from "./fields";
import { NOT_IN_PLAN } from "./types";

/** No progressive chip: neither the record nor the `vips` saver has such an option. */
export const heif = formatTable(
  "heifOption",
  { title: "HEIF", target: "heif" },
  [
    quality(0),
    bitdepth(16, 1),
    hidden("lossless"),
    hidden("effort"),
    subsampling(2),
    metadata(3),
    choice("compression", "compressionFormat", 4),
    choice("encoder", "encoder", 5, {
      names: {
        auto: "Auto",
        aom: "AOM",
        rav1e: "RAV1E",
        svt: "SVT",
        x265: "X265",
      },
    }),
  ],
  NOT_IN_PLAN,
);
