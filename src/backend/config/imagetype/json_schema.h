// JSON tables of the nine save option records: key, member and kind of every
// field, in declaration order. Every field is always written. Encoding and
// decoding are derived from these tables (common/json_codec.h).
#pragma once

#include <tuple>

#include "backend/common/json_codec.h"
#include "backend/config/imagetype/avif_option.h"
#include "backend/config/imagetype/gif_option.h"
#include "backend/config/imagetype/heif_option.h"
#include "backend/config/imagetype/jp2k_option.h"
#include "backend/config/imagetype/jpg_option.h"
#include "backend/config/imagetype/jxl_option.h"
#include "backend/config/imagetype/png_option.h"
#include "backend/config/imagetype/tiff_option.h"
#include "backend/config/imagetype/webp_option.h"

namespace brevalo::json {

namespace detail_imagetype {
using Reals = std::optional<std::vector<double>>;
}  // namespace detail_imagetype

template <>
struct JsonSchema<imagetype::JpgOption> {
  using R = imagetype::JpgOption;
  static constexpr std::string_view kName = "JpgOption";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, int64_t>{"q", &R::Q},
      JsonField<R, bool>{"interlace", &R::Interlace},
      JsonField<R, bool>{"optimize_coding", &R::OptimizeCoding},
      JsonField<R, bool>{"trellis_quant", &R::TrellisQuant},
      JsonField<R, bool>{"overshoot_deringing", &R::OvershootDeringing},
      JsonField<R, bool>{"optimize_scans", &R::OptimizeScans},
      JsonField<R, int64_t>{"quant_table", &R::QuantTable},
      JsonField<R, int64_t>{"restart_interval", &R::RestartInterval},
      JsonField<R, std::string>{"subsample_mode", &R::SubsampleMode},
      JsonField<R, std::string>{"keep", &R::Keep},
      JsonField<R, std::string>{"background", &R::Background},
      JsonField<R, int64_t>{"page_height", &R::PageHeight},
      JsonField<R, std::string>{"profile", &R::Profile});
};

template <>
struct JsonSchema<imagetype::PngOption> {
  using R = imagetype::PngOption;
  static constexpr std::string_view kName = "PngOption";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, int64_t>{"compression", &R::Compression},
      JsonField<R, bool>{"interlace", &R::Interlace},
      JsonField<R, std::string>{"filter", &R::Filter},
      JsonField<R, bool>{"palette", &R::Palette},
      JsonField<R, int64_t>{"q", &R::Q},
      JsonField<R, double>{"dither", &R::Dither},
      JsonField<R, int64_t>{"bitdepth", &R::Bitdepth},
      JsonField<R, int64_t>{"effort", &R::Effort},
      JsonField<R, std::string>{"keep", &R::Keep},
      JsonField<R, detail_imagetype::Reals>{"background", &R::Background},
      JsonField<R, int64_t>{"page-height", &R::PageHeight},
      JsonField<R, std::string>{"profile", &R::Profile});
};

template <>
struct JsonSchema<imagetype::WebpOption> {
  using R = imagetype::WebpOption;
  static constexpr std::string_view kName = "WebpOption";
  static constexpr auto kFields =
      std::make_tuple(JsonField<R, int64_t>{"q", &R::Q},
                      JsonField<R, int64_t>{"alpha_q", &R::AlphaQ},
                      JsonField<R, bool>{"lossless", &R::Lossless},
                      JsonField<R, bool>{"near_lossless", &R::NearLossless},
                      JsonField<R, bool>{"smart_subsample", &R::SmartSubsample},
                      JsonField<R, std::string>{"preset", &R::Preset},
                      JsonField<R, int64_t>{"effort", &R::Effort},
                      JsonField<R, bool>{"min_size", &R::MinSize},
                      JsonField<R, bool>{"mixed", &R::Mixed},
                      JsonField<R, int64_t>{"kmin", &R::Kmin},
                      JsonField<R, int64_t>{"kmax", &R::Kmax},
                      JsonField<R, std::string>{"keep", &R::Keep},
                      JsonField<R, std::string>{"background", &R::Background},
                      JsonField<R, int64_t>{"page_height", &R::PageHeight},
                      JsonField<R, std::string>{"profile", &R::Profile});
};

template <>
struct JsonSchema<imagetype::GifOption> {
  using R = imagetype::GifOption;
  static constexpr std::string_view kName = "GifOption";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, double>{"dither", &R::Dither},
      JsonField<R, int64_t>{"effort", &R::Effort},
      JsonField<R, int64_t>{"bitdepth", &R::Bitdepth},
      JsonField<R, double>{"interframe-maxerror", &R::InterframeMaxerror},
      JsonField<R, bool>{"reuse", &R::Reuse},
      JsonField<R, double>{"interpalette-maxerror", &R::InterpaletteMaxerror},
      JsonField<R, bool>{"interlace", &R::Interlace},
      JsonField<R, std::string>{"keep", &R::Keep},
      JsonField<R, detail_imagetype::Reals>{"background", &R::Background},
      JsonField<R, int64_t>{"page-height", &R::PageHeight},
      JsonField<R, std::string>{"profile", &R::Profile});
};

template <>
struct JsonSchema<imagetype::Jp2kOption> {
  using R = imagetype::Jp2kOption;
  static constexpr std::string_view kName = "Jp2kOption";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, int64_t>{"tile_width", &R::TileWidth},
      JsonField<R, int64_t>{"tile_height", &R::TileHeight},
      JsonField<R, bool>{"lossless", &R::Lossless},
      JsonField<R, int64_t>{"q", &R::Q},
      JsonField<R, std::string>{"subsample_mode", &R::SubsampleMode},
      JsonField<R, std::string>{"keep", &R::Keep},
      JsonField<R, std::string>{"background", &R::Background},
      JsonField<R, int64_t>{"page_height", &R::PageHeight},
      JsonField<R, std::string>{"profile", &R::Profile});
};

template <>
struct JsonSchema<imagetype::TiffOption> {
  using R = imagetype::TiffOption;
  static constexpr std::string_view kName = "TiffOption";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, std::string>{"compression", &R::Compression},
      JsonField<R, int64_t>{"q", &R::Q},
      JsonField<R, std::string>{"predictor", &R::Predictor},
      JsonField<R, bool>{"tile", &R::Tile},
      JsonField<R, int64_t>{"tile_width", &R::TileWidth},
      JsonField<R, int64_t>{"tile_height", &R::TileHeight},
      JsonField<R, bool>{"pyramid", &R::Pyramid},
      JsonField<R, bool>{"miniswhite", &R::Miniswhite},
      JsonField<R, int64_t>{"bitdepth", &R::Bitdepth},
      JsonField<R, std::string>{"resunit", &R::Resunit},
      JsonField<R, double>{"xres", &R::Xres},
      JsonField<R, double>{"yres", &R::Yres},
      JsonField<R, bool>{"bigtiff", &R::Bigtiff},
      JsonField<R, bool>{"properties", &R::Properties},
      JsonField<R, std::string>{"region_shrink", &R::RegionShrink},
      JsonField<R, int64_t>{"level", &R::Level},
      JsonField<R, bool>{"lossless", &R::Lossless},
      JsonField<R, std::string>{"depth", &R::Depth},
      JsonField<R, bool>{"subifd", &R::Subifd},
      JsonField<R, bool>{"premultiply", &R::Premultiply},
      JsonField<R, std::string>{"keep", &R::Keep},
      JsonField<R, std::string>{"background", &R::Background},
      JsonField<R, int64_t>{"page_height", &R::PageHeight},
      JsonField<R, std::string>{"profile", &R::Profile});
};

// HEIF and AVIF share one layout.
template <>
struct JsonSchema<imagetype::HeifOption> {
  using R = imagetype::HeifOption;
  static constexpr std::string_view kName = "HeifOption";
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, int64_t>{"q", &R::Q},
      JsonField<R, int64_t>{"bitdepth", &R::Bitdepth},
      JsonField<R, bool>{"lossless", &R::Lossless},
      JsonField<R, std::string>{"compression", &R::Compression},
      JsonField<R, int64_t>{"effort", &R::Effort},
      JsonField<R, std::string>{"subsample_mode", &R::SubsampleMode},
      JsonField<R, std::string>{"encoder", &R::Encoder},
      JsonField<R, std::string>{"keep", &R::Keep},
      JsonField<R, std::string>{"background", &R::Background},
      JsonField<R, int64_t>{"page_height", &R::PageHeight},
      JsonField<R, std::string>{"profile", &R::Profile});
};

template <>
struct JsonSchema<imagetype::AvifOption> {
  static constexpr std::string_view kName = "AvifOption";
  static constexpr auto kFields = JsonSchema<imagetype::HeifOption>::kFields;
};

template <>
struct JsonSchema<imagetype::JxlOption> {
  using R = imagetype::JxlOption;
  static constexpr std::string_view kName = "JxlOption";
  static constexpr auto kFields =
      std::make_tuple(JsonField<R, int64_t>{"q", &R::Q},
                      JsonField<R, int64_t>{"tier", &R::Tier},
                      JsonField<R, double>{"distance", &R::Distance},
                      JsonField<R, int64_t>{"effort", &R::Effort},
                      JsonField<R, bool>{"lossless", &R::Lossless},
                      JsonField<R, std::string>{"keep", &R::Keep},
                      JsonField<R, std::string>{"background", &R::Background},
                      JsonField<R, int64_t>{"page_height", &R::PageHeight},
                      JsonField<R, std::string>{"profile", &R::Profile});
};

}  // namespace brevalo::json
