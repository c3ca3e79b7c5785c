#include "backend/formats/built_in_settings.h"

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
      .subsample_chroma = SubsampleChroma(option.SubsampleMode, quality),
  };
}

basic::webp::WebpSettings WebpSettingsOf(const imagetype::WebpOption& option) {
  return {
      .method = Clamped(option.Effort, 0, 6),
      .sharp_yuv = option.SmartSubsample,
      .alpha_quality = Clamped(option.AlphaQ, 0, 100),
  };
}

basic::avif::Tuning AvifTuningOf(const imagetype::AvifOption& option,
                                 int64_t quality) {
  basic::avif::Tuning tuning;
  tuning.speed = 9 - Clamped(option.Effort, -1, 9);
  tuning.depth = Clamped(option.Bitdepth, 0, 16);
  tuning.subsample_chroma = SubsampleChroma(option.SubsampleMode, quality);
  return tuning;
}

}  // namespace brevalo::formats
