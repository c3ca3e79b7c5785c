import { metadata, upperChoices } from "./choices";
import type { FormatTable } from "./types";

export const png: FormatTable = {
  option: "pngOption",
  tab: { title: "PNG", target: "png" },
  fields: [
    { key: "compression", type: "int", def: 9, control: "slider", label: "compression", min: 0, max: 9, order: 1 },
    { key: "interlace", type: "bool", def: false, control: "switch", label: "progressiveImage", order: 0 },
    {
      key: "filter", type: "string", def: "none", control: "choice", label: "filter", order: 4,
      choices: upperChoices("none", "sub", "up", "avg", "paeth", "all"),
    },
    { key: "palette", type: "bool", def: true, control: "switch", label: "palette", order: 1 },
    { key: "q", type: "int", def: 75, control: "slider", label: "Quality", min: 1, max: 100, order: 0 },
    { key: "dither", type: "int", def: 1, control: "slider", label: "dither", min: 0, max: 1, step: 0.1, order: 2 },
    {
      key: "bitdepth", type: "int", def: 8, control: "slider", label: "bitdepth", suffix: "(1, 2, 4, 8)",
      min: 1, max: 8, order: 3,
    },
    { key: "effort", type: "int", def: 7, control: "none" },
    metadata(5),
  ],
};
