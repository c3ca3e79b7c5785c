// Save options of the external tool for HEIF outputs: the record and its
// rows (option_rows.h). Default-constructed it holds zero values (what a
// settings file without the key decodes to); Defaults() gives the values of
// a fresh installation. AVIF outputs share this layout (avif_option.h).
#pragma once

#include <cstdint>
#include <string>

#include "backend/config/imagetype/option_rows.h"

namespace brevalo::imagetype {

struct HeifOption {
  int64_t Q = 0;
  int64_t Bitdepth = 0;
  bool Lossless = false;
  std::string Compression;
  int64_t Effort = 0;
  std::string SubsampleMode;
  std::string Encoder;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static HeifOption Defaults();
  friend bool operator==(const HeifOption&, const HeifOption&) = default;
};

inline constexpr std::string_view kCompressionChoices[] = {"hevc", "avc",
                                                           "jpeg", "av1"};
inline constexpr std::string_view kEncoderChoices[] = {"auto", "aom", "rav1e",
                                                       "svt", "x265"};

template <>
struct OptionRows<HeifOption> {
  using R = HeifOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "HeifOption";
  static constexpr auto kRows = std::make_tuple(
      Int("q", &R::Q, 40, Tool("Q", kNumber, 1), Between(1, 100)),
      BuiltIn(Int("bitdepth", &R::Bitdepth, 8, Tool("bitdepth", kNumber, 2),
                  Between(1, 16))),
      BuiltIn(
          Bool("lossless", &R::Lossless, false, Tool("lossless", kSwitch, 3))),
      BuiltIn(Text("compression", &R::Compression, "hevc",
                   Tool("compression", kText, 4), kCompressionChoices)),
      BuiltIn(Int("effort", &R::Effort, 4, Tool("effort", kNumber, 5))),
      BuiltIn(Text("subsample_mode", &R::SubsampleMode, "off",
                   Tool("subsample-mode", kText, 6), kSubsampleChoices)),
      Text("encoder", &R::Encoder, "auto", Tool("encoder", kText, 7),
           kEncoderChoices),
      Text("keep", &R::Keep, "none", Tool("keep", kText, 8), kKeepChoices),
      Text("background", &R::Background, ""),
      Int("page_height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

inline HeifOption HeifOption::Defaults() {
  return DefaultsFromRows<HeifOption>();
}

}  // namespace brevalo::imagetype
