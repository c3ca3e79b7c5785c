import { metadata, namedChoices, subsampling, upperChoices } from "./choices";
import type { FormatTable } from "./types";

export const heif: FormatTable = {
  option: "heifOption",
  tab: { title: "HEIF", target: "heif" },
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
    { key: "lossless", type: "bool", def: false, control: "none" },
    { key: "effort", type: "int", def: 4, control: "none" },
    subsampling(2),
    metadata(3),
    {
      key: "compression",
      type: "string",
      def: "hevc",
      control: "choice",
      label: "compressionFormat",
      order: 4,
      choices: upperChoices("hevc", "avc", "jpeg", "av1"),
    },
    {
      key: "encoder",
      type: "string",
      def: "auto",
      control: "choice",
      label: "encoder",
      order: 5,
      choices: namedChoices([
        ["auto", "Auto"],
        ["aom", "AOM"],
        ["rav1e", "RAV1E"],
        ["svt", "SVT"],
        ["x265", "X265"],
      ]),
    },
  ],
};
