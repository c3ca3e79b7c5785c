// Save options of the external tool for TIFF outputs: the record and its
// rows (option_rows.h). Default-constructed it holds zero values (what a
// settings file without the key decodes to); Defaults() gives the values of
// a fresh installation.
#pragma once

#include <cstdint>
#include <string>

#include "backend/config/imagetype/option_rows.h"

namespace brevalo::imagetype {

// A new field needs a row below as well: SetFromRows and the JSON schema see rows only, so a
// member without one would keep its initial zero value and never be saved.
struct TiffOption {
  // Empty is the default and means no --compression argument, since kText is written only when
  // there is text.
  std::string Compression;
  int64_t Q = 0;
  std::string Predictor;
  bool Tile = false;
  // Tile sizes do not depend on Tile: kNumber is always written, so the tool gets --tile-width 256
  // by default even while --tile is left out.
  int64_t TileWidth = 0;
  int64_t TileHeight = 0;
  bool Pyramid = false;
  bool Miniswhite = false;
  int64_t Bitdepth = 0;
  std::string Resunit;
  // kReal6 fixes six decimals, so the default 1.0 reaches the tool as --xres 1.000000.
  double Xres = 0;
  double Yres = 0;
  bool Bigtiff = false;
  bool Properties = false;
  std::string RegionShrink;
  int64_t Level = 0;
  bool Lossless = false;
  std::string Depth;
  bool Subifd = false;
  bool Premultiply = false;
  std::string Keep;  // empty by default, unlike the other formats
  // This field and the two after it have rows without a Tool, so they are saved and defaulted but
  // never become arguments.
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static TiffOption Defaults();
  friend bool operator==(const TiffOption&, const TiffOption&) = default;
};

template <>
struct OptionRows<TiffOption> {
  using R = TiffOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "TiffOption";
  // Row order sets the order of the JSON members, while the last number in Tool sets the
  // argument's place, so the two can change separately. Keys use underscores and tool names
  // hyphens: "tile_width" is stored, --tile-width is passed.
  static constexpr auto kRows = std::make_tuple(
      BuiltIn(Text("compression", &R::Compression, "",
                   Tool("compression", kText, 1))),
      Int("q", &R::Q, 80, Tool("Q", kNumber, 2), Between(1, 100)),
      BuiltIn(
          Text("predictor", &R::Predictor, "", Tool("predictor", kText, 3))),
      BuiltIn(Bool("tile", &R::Tile, false, Tool("tile", kSwitch, 4))),
      BuiltIn(Int("tile_width", &R::TileWidth, 256,
                  Tool("tile-width", kNumber, 5), Between(1, 32768))),
      BuiltIn(Int("tile_height", &R::TileHeight, 256,
                  Tool("tile-height", kNumber, 6), Between(1, 32768))),
      Bool("pyramid", &R::Pyramid, false, Tool("pyramid", kSwitch, 7)),
      BuiltIn(Bool("miniswhite", &R::Miniswhite, false,
                   Tool("miniswhite", kSwitch, 8))),
      BuiltIn(Int("bitdepth", &R::Bitdepth, 8, Tool("bitdepth", kNumber, 9),
                  Between(1, 8))),
      BuiltIn(Text("resunit", &R::Resunit, "", Tool("resunit", kText, 10))),
      BuiltIn(Real("xres", &R::Xres, 1.0, Tool("xres", kReal6, 11),
                   Between(1, 10))),
      BuiltIn(Real("yres", &R::Yres, 1.0, Tool("yres", kReal6, 12),
                   Between(1, 10))),
      BuiltIn(
          Bool("bigtiff", &R::Bigtiff, false, Tool("bigtiff", kSwitch, 13))),
      Bool("properties", &R::Properties, false,
           Tool("properties", kSwitch, 14)),
      Text("region_shrink", &R::RegionShrink, "",
           Tool("region-shrink", kText, 15)),
      BuiltIn(Int("level", &R::Level, 0, Tool("level", kNumber, 16))),
      BuiltIn(
          Bool("lossless", &R::Lossless, false, Tool("lossless", kSwitch, 17))),
      Text("depth", &R::Depth, "", Tool("depth", kText, 18)),
      Bool("subifd", &R::Subifd, false, Tool("subifd", kSwitch, 19)),
      Bool("premultiply", &R::Premultiply, false,
           Tool("premultiply", kSwitch, 20)),
      Text("keep", &R::Keep, "", Tool("keep", kText, 21), kKeepChoices),
      Text("background", &R::Background, ""),
      Int("page_height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

// Defined after the rows because DefaultsFromRows reads kRows, and the specialisation must be
// declared before its first use.
inline TiffOption TiffOption::Defaults() {
  return DefaultsFromRows<TiffOption>();
}

}  // namespace brevalo::imagetype
