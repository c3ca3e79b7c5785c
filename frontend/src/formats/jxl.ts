import type { FormatTable } from "./types";

/** JPEG XL has no panel and no target choice: its values come only from plans. */
export const jxl: FormatTable = {
  option: "jxlOption",
  fields: [
    { key: "q", type: "int", def: 75, control: "none" },
    { key: "tier", type: "int", def: 2, control: "none" },
    { key: "distance", type: "int", def: 2, control: "none" },
    { key: "effort", type: "int", def: 9, control: "none" },
    { key: "lossless", type: "bool", def: false, control: "none" },
    { key: "keep", type: "string", def: "none", control: "none" },
  ],
};
