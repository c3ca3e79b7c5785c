import { metadata, subsampling } from "./choices";
import type { FormatTable } from "./types";

export const avif: FormatTable = {
  option: "avifOption",
  tab: { title: "AVIF", target: "avif" },
  fields: [
    {
      key: "q",
      type: "int",
      def: 40,
      control: "slider",
      label: "Quality",
      min: 1,
      max: 100,
      order: 0,
    },
    {
      key: "bitdepth",
      type: "int",
      def: 8,
      control: "slider",
      label: "bitdepth",
      suffix: "(1, 2, 4, 8, 12, 16)",
      min: 1,
      max: 16,
      order: 1,
    },
    {
      key: "lossless",
      type: "bool",
      def: false,
      control: "switch",
      label: "lossless",
      order: 0,
    },
    { key: "effort", type: "int", def: 4, control: "none" },
    subsampling(2),
    metadata(3),
  ],
};
