import {
  formatTable,
  lossless,
  metadata,
  quality,
  subsampling,
  tileSizes,
} from "./fields";
import { NOT_IN_PLAN } from "./types";

export const jp2k = formatTable(
  "jp2kOption",
  { title: "JP2K", target: "jp2" },
  [...tileSizes(1), lossless(0), quality(0), subsampling(3), metadata(4)],
  NOT_IN_PLAN,
);
