import { metadata } from "./choices";
import type { FormatTable } from "./types";

export const gif: FormatTable = {
  option: "gifOption",
  tab: { title: "GIF", target: "gif" },
  fields: [
    { key: "dither", type: "int", def: 1, control: "slider", label: "dither", min: 0, max: 1, step: 0.1, order: 1 },
    { key: "effort", type: "int", def: 7, control: "none" },
    {
      key: "bitdepth", type: "int", def: 6, control: "slider", label: "bitdepth", suffix: "(1, 2, 4, 8)",
      min: 1, max: 8, order: 0,
    },
    {
      key: "interframe-maxerror", type: "int", def: 32, control: "slider", label: "interframeMaxerror",
      min: 0, max: 32, order: 2,
    },
    { key: "reuse", type: "bool", def: true, control: "switch", label: "reusePalette", order: 1 },
    {
      key: "interpalette-maxerror", type: "int", def: 32, control: "slider", label: "interpaletteMaxerror",
      min: 0, max: 256, order: 3,
    },
    { key: "interlace", type: "bool", def: false, control: "switch", label: "progressiveImage", order: 0 },
    metadata(4),
  ],
};
