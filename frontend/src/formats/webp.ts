import { chip, formatTable, hidden, lossless, quality, slider } from "./fields";
import { NOT_IN_PLAN } from "./types";

export const webp = formatTable(
  "webpOption",
  { title: "WebP", target: "webp" },
  [
    quality(0),
    slider("alpha_q", "alphaQuality", 1),
    lossless(0),
    chip("near_lossless", "nearLossless", 1),
    chip("smart_subsample", "chromaSubsampling", 2),
    hidden("effort"),
    chip("min_size", "minimumSize", 3),
    chip("mixed", "mixedEncoding", 4),
  ],
  ["preset", "kmin", "kmax", "keep", ...NOT_IN_PLAN],
);
