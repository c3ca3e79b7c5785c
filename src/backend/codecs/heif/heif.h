// HEIF decoding (HEIC, AVIF and the other HEIF brands) with libheif.
//
// Every function is self-contained and thread-safe; libheif failures are
// returned as an Error ("HEIF: cause"), never printed.
#pragma once

#include <cstdint>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::heif {

// Whether bytes start like a HEIF file: an "ftyp" box whose major brand is
// one of the still-image brands libheif reads (heic, heix, heim, heis, hevc,
// hevx, mif1, msf1, avif, avis).
bool LooksLikeHEIF(std::string_view bytes);

// Whether a file that LooksLikeHEIF is an AVIF one (major brand avif or
// avis), which web views show themselves.
bool IsAVIFBrand(std::string_view bytes);

// Whether the container's meta box holds a rotation or mirror property
// ('irot', 'imir'): then the container, not an EXIF orientation, says how
// the picture stands.
bool HasTransform(std::string_view bytes);

// Decodes the primary image of a HEIF file to an 8-bit kRGB picture (kRGBA
// when it has an alpha channel, straight alpha), turned upright by the
// container's rotation and mirror properties, or, when it has none, by the
// orientation of its EXIF item (as phones and other writers that leave the
// container's properties out mean it), with its ICC profile when the file
// carries one. Samples deeper than 8 bits are scaled down. Refuses,
// before any image data is decoded, a picture whose decoded buffer would
// exceed max_bytes, and files that are cut short or damaged.
Result<image::Picture> DecodeHEIF(std::string_view data,
                                  uint64_t max_bytes = image::kMaxDecodedBytes);

// Reads the container of a whole HEIF file as DecodeHEIF does, without
// decoding image data: refuses what is no HEIF, a file with no primary image
// and a picture whose decoded buffer would exceed max_bytes. Damage to the
// coded image data is found only by decoding.
Status CheckHEIFHeader(std::string_view data,
                       uint64_t max_bytes = image::kMaxDecodedBytes);

}  // namespace brevalo::basic::heif
