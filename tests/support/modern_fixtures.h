// Small HEIF, AVIF and JPEG XL files made in memory for the tests, with the
// encoders the system's libheif and libjxl carry.
#pragma once

#include <string>
#include <string_view>

#include "backend/picture/picture.h"

namespace brevalo::testing {

enum class HeifCodec { kHevc, kAv1 };

// A HEIF (kHevc: HEIC) or AVIF (kAv1) file of picture (kRGB or kRGBA) at
// high quality, whose container asks for EXIF-style orientation 1..8 (as
// rotation and mirror properties), with picture's ICC profile when it has
// one, and `exif` (a TIFF stream) as its "Exif" item when given. Fails the
// calling test and returns "" when the encoder does.
std::string MakeHeif(const image::Picture& picture, HeifCodec codec,
                     int orientation = 1, std::string_view exif = {});

// A TIFF stream (little-endian) whose IFD0 holds only `orientation`, as an
// EXIF block carries it.
std::string ExifWithOrientation(int orientation);

// A lossless JPEG XL codestream of picture (any layout), with orientation
// 1..8 in its header. p3 labels the pixels Display P3 instead of sRGB.
std::string MakeJxl(const image::Picture& picture, int orientation = 1,
                    bool p3 = false);

// The picture in the orientation's stored form: what a camera writes so that
// applying `orientation` makes it look like `upright`.
image::Picture StoredFor(const image::Picture& upright, int orientation);

}  // namespace brevalo::testing
