// Save options of the external tool for GIF outputs: the record and its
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

struct GifOption {
  double Dither = 0;
  int64_t Effort = 0;
  int64_t Bitdepth = 0;
  double InterframeMaxerror = 0;
  bool Reuse = false;
  double InterpaletteMaxerror = 0;
  bool Interlace = false;
  std::string Keep;
  std::optional<std::vector<double>> Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static GifOption Defaults();
  friend bool operator==(const GifOption&, const GifOption&) = default;
};

template <>
struct OptionRows<GifOption> {
  using R = GifOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "GifOption";
  static constexpr auto kRows = std::make_tuple(
      BuiltIn(Real("dither", &R::Dither, 1.0, Tool("dither", kReal, 1),
                   Between(0, 1, 0.1))),
      BuiltIn(Int("effort", &R::Effort, 7, Tool("effort", kNumber, 3))),
      BuiltIn(Int("bitdepth", &R::Bitdepth, 6, Tool("bitdepth", kNumber, 2),
                  Between(1, 8))),
      Real("interframe-maxerror", &R::InterframeMaxerror, 32.0,
           Tool("interframe-maxerror", kReal, 4), Between(0, 32)),
      BuiltIn(Bool("reuse", &R::Reuse, true, Tool("reuse", kSwitch, 6))),
      Real("interpalette-maxerror", &R::InterpaletteMaxerror, 32.0,
           Tool("interpalette-maxerror", kReal, 5), Between(0, 256)),
      Bool("interlace", &R::Interlace, false, Tool("interlace", kSwitch, 7)),
      Text("keep", &R::Keep, "none", Tool("keep", kText, 8), kKeepChoices),
      Reals("background", &R::Background),
      Int("page-height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

inline GifOption GifOption::Defaults() { return DefaultsFromRows<GifOption>(); }

}  // namespace brevalo::imagetype
