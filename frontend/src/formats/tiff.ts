import {
  bitdepth,
  chip,
  formatTable,
  metadata,
  quality,
  slider,
  tileSizes,
} from "./fields";
import { NOT_IN_PLAN } from "./types";

/** No progressive chip: neither the record nor the `vips` saver has such an option. */
export const tiff = formatTable(
  "tiffOption",
  { title: "TIFF", target: "tiff" },
  [
    quality(0),
    chip("tile", "tile", 0),
    ...tileSizes(1),
    chip("pyramid", "pyramid", 1),
    bitdepth(8, 3),
    chip("miniswhite", "miniswhite", 2),
    slider("xres", "xres", 4),
    slider("yres", "yres", 5),
    // The plan keeps metadata off, where the record's default is empty.
    metadata(6, "none"),
  ],
  [
    "compression",
    "predictor",
    "resunit",
    "bigtiff",
    "properties",
    "region_shrink",
    "level",
    "lossless",
    "depth",
    "subifd",
    "premultiply",
    ...NOT_IN_PLAN,
  ],
);
