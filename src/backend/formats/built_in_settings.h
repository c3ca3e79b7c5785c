// What the built-in encoders read of a format's save option record: the
// rows marked BuiltIn (imagetype/option_rows.h), turned into the codecs'
// own settings. The quality is the settings' single `quality` (or the size
// budget's choice), not the record's `q`, which is the engine's.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/heif/heif_write.h"
#include "backend/codecs/jp2k/jp2k.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/jxl/jxl_write.h"
#include "backend/codecs/tiff/tiff_write.h"
#include "backend/codecs/webp/webp.h"
#include "backend/config/imagetype/avif_option.h"
#include "backend/config/imagetype/gif_option.h"
#include "backend/config/imagetype/heif_option.h"
#include "backend/config/imagetype/jp2k_option.h"
#include "backend/config/imagetype/jpg_option.h"
#include "backend/config/imagetype/jxl_option.h"
#include "backend/config/imagetype/tiff_option.h"
#include "backend/config/imagetype/webp_option.h"

namespace brevalo::formats {

// Whether chroma is kept at half resolution for a "subsample_mode" text:
// "on" always, "off" never, anything else (the tool's "auto", or no value)
// below quality 90.
bool SubsampleChroma(std::string_view mode, int64_t quality);

// Progressive scans, optimised Huffman tables, the quantisation table,
// trellis quantisation and the scan optimisation as the record says; chroma
// always 4:2:0 (the record's "subsample_mode" is not handed to the engine for
// JPEG either).
basic::jpeg::JpegSettings JpegSettingsOf(const imagetype::JpgOption& option,
                                         int64_t quality);

// effort is libwebp's method; sharp YUV stays off (the engine's option).
basic::webp::WebpSettings WebpSettingsOf(const imagetype::WebpOption& option);

// effort 0 (fastest) to 10 (smallest) is libaom's speed 10 to 0, one step
// faster than the engine's mapping; chroma is always 4:2:0.
basic::avif::Tuning AvifTuningOf(const imagetype::AvifOption& option,
                                 int64_t quality);

// Compression, predictor, tiles, grey bit depth, min-is-white, BigTIFF,
// deflate's and zstd's level, WebP's lossless and the resolution; the
// pyramid and sub-directories are the engine's alone.
basic::tiff::TiffSettings TiffSettingsOf(const imagetype::TiffOption& option);

// "hevc" (or none) is HEVC and "av1" AV1; the others ("avc", "jpeg") have no
// encoder in libheif here and are refused by name. Lossless in lossless
// mode or by the record.
Result<basic::heif::HeifSettings> HeifSettingsOf(
    const imagetype::HeifOption& option, bool lossless_mode, int64_t quality);

// Tiles and lossless (in lossless mode or by the record); chroma is never
// subsampled.
basic::jp2k::Jp2Settings Jp2SettingsOf(const imagetype::Jp2kOption& option,
                                       bool lossless_mode);

// Effort, decoding tier, and lossless in lossless mode or by the record;
// the distance comes from the quality (basic::jxl::DistanceOfQuality), as
// the record's `distance` and `q` are the engine's.
basic::jxl::JxlSettings JxlSettingsOf(const imagetype::JxlOption& option,
                                      bool lossless_mode);
// Dithering, effort and colours (2^bitdepth) as the engine reads them;
// "reuse" shares one palette over an animation's frames.
basic::gif::GifSettings GifSettingsOf(const imagetype::GifOption& option);

}  // namespace brevalo::formats
