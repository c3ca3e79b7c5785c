#include "backend/formats/built_in_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

namespace brevalo::formats {
namespace {

int Clamped(int64_t value, int low, int high) {
  return int(std::clamp<int64_t>(value, low, high));
}

}  // namespace

bool SubsampleChroma(std::string_view mode, int64_t quality) {
  if (mode == "on") return true;
  if (mode == "off") return false;
  return quality < 90;
}

basic::jpeg::JpegSettings JpegSettingsOf(const imagetype::JpgOption& option,
                                         int64_t quality) {
  return {
      .progressive = option.Interlace,
      .optimize_coding = option.OptimizeCoding,
      .quant_table = Clamped(option.QuantTable, -1, INT_MAX),
      // 4:2:0 as before: the record's mode is not handed to the engine for
      // JPEG, and subsampling gave fewer bytes at every measured target
      // (bench/README.md).
      .subsample_chroma = SubsampleChroma("on", quality),
      .trellis = option.TrellisQuant,
      .optimize_scans = option.OptimizeScans,
  };
}

basic::webp::WebpSettings WebpSettingsOf(const imagetype::WebpOption& option) {
  return {
      .method = Clamped(option.Effort, 0, 6),
      // Sharp YUV is the engine's alone: on by the record's default, it
      // would make every built-in WebP 1.8x slower for no fewer bytes at
      // equal quality (bench/README.md).
      .sharp_yuv = false,
      .alpha_quality = Clamped(option.AlphaQ, 0, 100),
  };
}

basic::avif::Tuning AvifTuningOf(const imagetype::AvifOption& option,
                                 int64_t quality) {
  basic::avif::Tuning tuning;
  // One step faster than the engine's mapping: the record's default effort
  // 4 is libaom's speed 6, the built-in route's speed before it read the
  // record; effort 6 is speed 4.
  tuning.speed = 10 - Clamped(option.Effort, 0, 10);
  tuning.depth = Clamped(option.Bitdepth, 0, 16);
  // 4:2:0 as before: the record's default "off" (4:4:4) costs about 1.4x
  // the encoding time for bytes that are not smaller by butteraugli.
  tuning.subsample_chroma = SubsampleChroma("on", quality);
  return tuning;
}

basic::tiff::TiffSettings TiffSettingsOf(const imagetype::TiffOption& option) {
  return {
      .compression = option.Compression,
      .predictor = option.Predictor,
      .tile = option.Tile,
      .tile_width = Clamped(option.TileWidth, 16, 32768),
      .tile_height = Clamped(option.TileHeight, 16, 32768),
      .bitdepth = Clamped(option.Bitdepth, 1, 8),
      .miniswhite = option.Miniswhite,
      .bigtiff = option.Bigtiff,
      .level = Clamped(option.Level, 0, 22),
      .lossless = option.Lossless,
      .resunit = option.Resunit,
      .xres = option.Xres,
      .yres = option.Yres,
  };
}

Result<basic::heif::HeifSettings> HeifSettingsOf(
    const imagetype::HeifOption& option, bool lossless_mode, int64_t quality) {
  basic::heif::HeifSettings settings;
  if (option.Compression == "av1") {
    settings.coding = basic::heif::Coding::kAv1;
  } else if (!option.Compression.empty() && option.Compression != "hevc") {
    return Fail(
        fmt::format("HEIF: the built-in encoder writes HEVC or AV1, not \"{}\"",
                    option.Compression));
  }
  settings.depth = Clamped(option.Bitdepth, 8, 16);
  settings.subsample_chroma = SubsampleChroma(option.SubsampleMode, quality);
  settings.lossless = lossless_mode || option.Lossless;
  settings.effort = Clamped(option.Effort, 0, 9);
  return settings;
}

basic::jp2k::Jp2Settings Jp2SettingsOf(const imagetype::Jp2kOption& option,
                                       bool lossless_mode) {
  return {
      .tile_width = Clamped(option.TileWidth, 1, 32768),
      .tile_height = Clamped(option.TileHeight, 1, 32768),
      .lossless = lossless_mode || option.Lossless,
  };
}

basic::jxl::JxlSettings JxlSettingsOf(const imagetype::JxlOption& option,
                                      bool lossless_mode) {
  return {
      .effort = Clamped(option.Effort, 1, 9),
      .decoding_tier = Clamped(option.Tier, 0, 4),
      .lossless = lossless_mode || option.Lossless,
  };
}

basic::gif::GifSettings GifSettingsOf(const imagetype::GifOption& option) {
  basic::gif::GifSettings out;
  out.dither = option.Dither;
  out.effort = int(std::clamp<int64_t>(option.Effort, 1, 10));
  out.bitdepth = int(std::clamp<int64_t>(option.Bitdepth, 1, 8));
  out.shared_palette = option.Reuse;
  return out;
}

}  // namespace brevalo::formats
