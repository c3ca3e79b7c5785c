import {
  bitdepth,
  formatTable,
  hidden,
  lossless,
  metadata,
  quality,
  subsampling,
} from "./fields";
import { NOT_IN_PLAN } from "./types";

export const avif = formatTable(
  "avifOption",
  { title: "AVIF", target: "avif" },
  [
    quality(0),
    bitdepth(16, 1),
    lossless(0),
    hidden("effort"),
    subsampling(2),
    metadata(3),
  ],
  ["compression", "encoder", ...NOT_IN_PLAN],
);
