import type { FormatTable } from "./types";

export const webp: FormatTable = {
  option: "webpOption",
  tab: { title: "WebP", target: "webp" },
  fields: [
    { key: "q", type: "int", def: 80, control: "slider", label: "Quality", min: 1, max: 100, order: 0 },
    { key: "alpha_q", type: "int", def: 100, control: "slider", label: "alphaQuality", min: 0, max: 100, order: 1 },
    { key: "lossless", type: "bool", def: false, control: "switch", label: "lossless", order: 0 },
    { key: "near_lossless", type: "bool", def: false, control: "switch", label: "nearLossless", order: 1 },
    { key: "smart_subsample", type: "bool", def: true, control: "switch", label: "chromaSubsampling", order: 2 },
    { key: "effort", type: "int", def: 4, control: "none" },
    { key: "min_size", type: "bool", def: true, control: "switch", label: "minimumSize", order: 3 },
    { key: "mixed", type: "bool", def: true, control: "switch", label: "mixedEncoding", order: 4 },
  ],
};
