// Save options of the external tool for PNG outputs: the record and its
// rows (option_rows.h). Default-constructed it holds zero values (what a
// settings file without the key decodes to); Defaults() gives the values of
// a fresh installation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/config/imagetype/option_rows.h"

namespace brevalo::imagetype {

struct PngOption {
  int64_t Compression = 0;
  bool Interlace = false;
  std::string Filter;
  bool Palette = false;
  int64_t Q = 0;
  double Dither = 0;
  int64_t Bitdepth = 0;
  int64_t Effort = 0;
  std::string Keep;
  std::optional<std::vector<double>> Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static PngOption Defaults();
  friend bool operator==(const PngOption&, const PngOption&) = default;
};

inline constexpr std::string_view kFilterChoices[] = {"none", "sub",   "up",
                                                      "avg",  "paeth", "all"};

template <>
struct OptionRows<PngOption> {
  using R = PngOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "PngOption";
  static constexpr auto kRows = std::make_tuple(
      Int("compression", &R::Compression, 9, Tool("compression", kNumber, 1),
          Between(0, 9)),
      Bool("interlace", &R::Interlace, false, Tool("interlace", kSwitch, 2)),
      Text("filter", &R::Filter, "none", Tool("filter", kText, 3),
           kFilterChoices),
      Bool("palette", &R::Palette, true, Tool("palette", kSwitch, 4)),
      Int("q", &R::Q, 75, Tool("Q", kNumber, 5), Between(1, 100)),
      Real("dither", &R::Dither, 1.0, Tool("dither", kReal, 6),
           Between(0, 1, 0.1)),
      Int("bitdepth", &R::Bitdepth, 8, Tool("bitdepth", kNumber, 7),
          Between(1, 8)),
      Int("effort", &R::Effort, 7, Tool("effort", kNumber, 8)),
      Text("keep", &R::Keep, "none", Tool("keep", kText, 9), kKeepChoices),
      Reals("background", &R::Background),
      Int("page-height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

inline PngOption PngOption::Defaults() { return DefaultsFromRows<PngOption>(); }

}  // namespace brevalo::imagetype
