// Save options for WebP outputs (the external tool's, some also read by the
// built-in encoder): the record and its
// rows (option_rows.h). Default-constructed it holds zero values (what a
// settings file without the key decodes to); Defaults() gives the values of
// a fresh installation.
#pragma once

#include <cstdint>
#include <string>

#include "backend/config/imagetype/option_rows.h"

namespace brevalo::imagetype {

struct WebpOption {
  int64_t Q = 0;
  int64_t AlphaQ = 0;
  bool Lossless = false;
  bool NearLossless = false;
  bool SmartSubsample = false;
  std::string Preset;
  int64_t Effort = 0;
  bool MinSize = false;
  bool Mixed = false;
  int64_t Kmin = 0;
  int64_t Kmax = 0;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static WebpOption Defaults();
  friend bool operator==(const WebpOption&, const WebpOption&) = default;
};

template <>
struct OptionRows<WebpOption> {
  using R = WebpOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "WebpOption";
  static constexpr auto kRows = std::make_tuple(
      Int("q", &R::Q, 80, Tool("Q", kNumber, 1), Between(1, 100)),
      BuiltIn(Int("alpha_q", &R::AlphaQ, 100, Tool("alpha-q", kNumber, 6),
                  Between(0, 100))),
      Bool("lossless", &R::Lossless, false, Tool("lossless", kSwitch, 2)),
      Bool("near_lossless", &R::NearLossless, false,
           Tool("near-lossless", kSwitch, 5)),
      Bool("smart_subsample", &R::SmartSubsample, true,
           Tool("smart-subsample", kSwitch, 4)),
      Text("preset", &R::Preset, "", Tool("preset", kText, 3)),
      BuiltIn(Int("effort", &R::Effort, 4, Tool("effort", kNumber, 10))),
      Bool("min_size", &R::MinSize, true, Tool("min-size", kSwitch, 7)),
      Bool("mixed", &R::Mixed, true, Tool("mixed", kSwitch, 11)),
      Int("kmin", &R::Kmin, 0, Tool("kmin", kNumber, 8)),
      Int("kmax", &R::Kmax, 0, Tool("kmax", kNumber, 9)),
      Text("keep", &R::Keep, "none", Tool("keep", kText, 12), kKeepChoices),
      Text("background", &R::Background, ""),
      Int("page_height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

inline WebpOption WebpOption::Defaults() {
  return DefaultsFromRows<WebpOption>();
}

}  // namespace brevalo::imagetype
