import { chip, hidden, lossless, quality, slider } from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

export const webp: FormatTable = {
  option: "webpOption",
  tab: { title: "WebP", target: "webp" },
  fields: [
    quality(80, 0),
    slider("alpha_q", 100, "alphaQuality", [0, 100], 1),
    lossless(0),
    chip("near_lossless", false, "nearLossless", 1),
    chip("smart_subsample", true, "chromaSubsampling", 2),
    hidden("effort", "int", 4),
    chip("min_size", true, "minimumSize", 3),
    chip("mixed", true, "mixedEncoding", 4),
  ],
  notInPlan: ["preset", "kmin", "kmax", "keep", ...NOT_IN_PLAN],
};
