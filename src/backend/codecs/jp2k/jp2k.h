// JPEG 2000 (the JP2 file and the bare codestream) with libopenjp2.
//
// Every function is self-contained and thread-safe (one thread each: a run
// already encodes one file per core); libopenjp2's failures are returned as
// an Error ("JPEG 2000: cause"), never printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::jp2k {

// Whether bytes start like a JP2 file (its signature box) or a bare JPEG
// 2000 codestream.
bool LooksLikeJP2(std::string_view bytes);

// Decodes the whole picture (its full resolution) to 8 bits: one component
// as kGray, two as grey with alpha (expanded to kRGBA), three as kRGB,
// four as kRGBA. Deeper or shallower samples are scaled, signed ones
// shifted, subsampled components spread over the grid, YCbCr turned into
// RGB (also when no colour space is named and the chroma is subsampled, as
// other readers take it). The file's ICC profile is kept. Refuses, before
// decoding any sample, a picture whose decoded buffer would exceed max_bytes,
// and what is cut short, damaged or in another colour space (CMYK).
Result<image::Picture> DecodeJP2(std::string_view data,
                                 uint64_t max_bytes = image::kMaxDecodedBytes);

// Reads the headers as DecodeJP2 does, without decoding samples: refuses
// what is no JPEG 2000 and a picture whose decoded buffer would exceed
// max_bytes. Damage to the coded data is found only by decoding.
Status CheckJP2Header(std::string_view data,
                      uint64_t max_bytes = image::kMaxDecodedBytes);

struct Jp2Settings {
  // Tiles of this size (at least 1 pixel); a picture smaller than a tile
  // is one tile.
  int tile_width = 256;
  int tile_height = 256;
  // The reversible 5/3 wavelet: every sample kept.
  bool lossless = false;
};

// The quality in decibels of peak signal to noise that a lossy picture is
// coded to: the quality itself (clamped to 1..100), as the vips tool takes
// its Q, so that both routes give one quality the same meaning. Above about
// 55 dB the 9/7 wavelet adds nothing (bench/README.md).
float PsnrOfQuality(int64_t quality);

// A JP2 file: kGray as one component, kRGB as three (with the colour
// transform), kRGBA as four with the last one alpha. An ICC profile that
// fits is embedded; without one the colours are said to be sRGB (or grey).
// Refuses an empty picture.
Result<std::string> EncodeJP2(const image::Picture& picture, int64_t quality,
                              const Jp2Settings& settings);

}  // namespace brevalo::basic::jp2k
