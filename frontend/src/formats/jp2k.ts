import { metadata, subsampling } from "./choices";
import type { FormatTable } from "./types";

export const jp2k: FormatTable = {
  option: "jp2kOption",
  tab: { title: "JP2K", target: "jp2" },
  fields: [
    {
      key: "tile_width",
      type: "int",
      def: 256,
      control: "slider",
      label: "tileWidth",
      min: 1,
      max: 32768,
      order: 1,
      numberField: true,
    },
    {
      key: "tile_height",
      type: "int",
      def: 256,
      control: "slider",
      label: "tileHeight",
      min: 1,
      max: 32768,
      order: 2,
      numberField: true,
    },
    {
      key: "lossless",
      type: "bool",
      def: false,
      control: "switch",
      label: "lossless",
      order: 0,
    },
    {
      key: "q",
      type: "int",
      def: 75,
      control: "slider",
      label: "Quality",
      min: 1,
      max: 100,
      order: 0,
    },
    subsampling(3),
    metadata(4),
  ],
};
