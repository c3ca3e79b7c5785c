import { bitdepth, chip, metadata, quality, slider, tileSizes } from "./fields";
import { NOT_IN_PLAN, type FormatTable } from "./types";

/** No progressive chip: neither the record nor the `vips` saver has such an option. */
export const tiff: FormatTable = {
  option: "tiffOption",
  tab: { title: "TIFF", target: "tiff" },
  fields: [
    quality(80, 0),
    chip("tile", false, "tile", 0),
    ...tileSizes(1),
    chip("pyramid", false, "pyramid", 1),
    bitdepth(8, 8, 3),
    chip("miniswhite", false, "miniswhite", 2),
    slider("xres", 1, "xres", [1, 10], 4, { real: true }),
    slider("yres", 1, "yres", [1, 10], 5, { real: true }),
    // The plan keeps metadata off, where the record's default is empty.
    metadata(6, { planDefault: true }),
  ],
  notInPlan: [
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
};
