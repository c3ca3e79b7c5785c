// Save options of the external tool for JPEG 2000 outputs: the record and its
// rows (option_rows.h). Default-constructed it holds zero values (what a
// settings file without the key decodes to); Defaults() gives the values of
// a fresh installation.
#pragma once

#include <cstdint>
#include <string>

#include "backend/config/imagetype/option_rows.h"

namespace brevalo::imagetype {

struct Jp2kOption {
  int64_t TileWidth = 0;
  int64_t TileHeight = 0;
  bool Lossless = false;
  int64_t Q = 0;
  std::string SubsampleMode;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static Jp2kOption Defaults();
  friend bool operator==(const Jp2kOption&, const Jp2kOption&) = default;
};

template <>
struct OptionRows<Jp2kOption> {
  using R = Jp2kOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "Jp2kOption";
  static constexpr auto kRows = std::make_tuple(
      BuiltIn(Int("tile_width", &R::TileWidth, 256,
                  Tool("tile-width", kNumber, 1), Between(1, 32768))),
      BuiltIn(Int("tile_height", &R::TileHeight, 256,
                  Tool("tile-height", kNumber, 2), Between(1, 32768))),
      BuiltIn(
          Bool("lossless", &R::Lossless, false, Tool("lossless", kSwitch, 3))),
      Int("q", &R::Q, 75, Tool("Q", kNumber, 4), Between(1, 100)),
      Text("subsample_mode", &R::SubsampleMode, "off",
           Tool("subsample-mode", kText, 5), kSubsampleChoices),
      Text("keep", &R::Keep, "none", Tool("keep", kText, 6), kKeepChoices),
      Text("background", &R::Background, ""),
      Int("page_height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

inline Jp2kOption Jp2kOption::Defaults() {
  return DefaultsFromRows<Jp2kOption>();
}

}  // namespace brevalo::imagetype
