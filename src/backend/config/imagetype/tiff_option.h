// Save options of the external tool for TIFF outputs (zero values when
// default-constructed; Defaults() for a fresh installation).
#pragma once

#include <cstdint>
#include <string>

namespace brevalo::imagetype {

struct TiffOption {
  std::string Compression;
  int64_t Q = 0;
  std::string Predictor;
  bool Tile = false;
  int64_t TileWidth = 0;
  int64_t TileHeight = 0;
  bool Pyramid = false;
  bool Miniswhite = false;
  int64_t Bitdepth = 0;
  std::string Resunit;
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
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static TiffOption Defaults() {
    TiffOption o;
    o.Q = 80;
    o.TileWidth = 256;
    o.TileHeight = 256;
    o.Bitdepth = 8;
    o.Xres = 1.0;
    o.Yres = 1.0;
    return o;
  }
  friend bool operator==(const TiffOption&, const TiffOption&) = default;
};

}  // namespace brevalo::imagetype
