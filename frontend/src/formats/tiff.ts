import { metadata } from "./choices";
import type { FormatTable } from "./types";

export const tiff: FormatTable = {
  option: "tiffOption",
  tab: { title: "TIFF", target: "tiff" },
  fields: [
    { key: "q", type: "int", def: 80, control: "slider", label: "Quality", min: 1, max: 100, order: 0 },
    { key: "tile", type: "bool", def: false, control: "switch", label: "tile", order: 0 },
    {
      key: "tile_width", type: "int", def: 256, control: "slider", label: "tileWidth",
      min: 1, max: 32768, order: 1, numberField: true,
    },
    {
      key: "tile_height", type: "int", def: 256, control: "slider", label: "tileHeight",
      min: 1, max: 32768, order: 2, numberField: true,
    },
    { key: "pyramid", type: "bool", def: false, control: "switch", label: "pyramid", order: 1 },
    {
      key: "bitdepth", type: "int", def: 8, control: "slider", label: "bitdepth", suffix: "(1, 2, 4, 8)",
      min: 1, max: 8, order: 3,
    },
    { key: "miniswhite", type: "bool", def: false, control: "switch", label: "miniswhite", order: 2 },
    { key: "xres", type: "int", def: 1, control: "slider", label: "xres", min: 1, max: 10, order: 4 },
    { key: "yres", type: "int", def: 1, control: "slider", label: "yres", min: 1, max: 10, order: 5 },
    metadata(6),
  ],
};
