import { lossless, metadata, quality, subsampling, tileSizes } from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

export const jp2k: FormatTable = {
  option: "jp2kOption",
  tab: { title: "JP2K", target: "jp2" },
  fields: [
    ...tileSizes(1),
    lossless(0),
    quality(75, 0),
    subsampling(3),
    metadata(4),
  ],
  notInPlan: NOT_IN_PLAN,
};
