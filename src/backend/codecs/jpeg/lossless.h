// Lossless JPEG optimisation in the coefficient domain: the stored DCT
// coefficients are written again with optimised Huffman tables (baseline or
// progressive, whichever is smaller), so the decoded pixels do not change;
// an EXIF-rotated photo can be turned upright by a lossless transform.
//
// Self-contained and thread-safe; libjpeg failures are returned as an Error.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace brevalo::basic::jpeg {

struct Optimised {
  // The new stream: the source's coefficients (turned when `turned`), its
  // ICC profile, and no other marker (metadata is the caller's choice).
  std::string bytes;
  int orientation = 1;  // the source's EXIF orientation (1..8)
  // Whether the coefficients were turned upright. An oriented picture whose
  // width or height is not a whole number of blocks (MCUs) cannot be turned
  // without losing its edge, so it is left as stored.
  bool turned = false;
};

// Optimises a whole JPEG stream; `turn_upright`: turn an oriented picture
// upright where that is lossless. Refuses streams that are cut short or
// damaged, and what is not a JPEG.
Result<Optimised> OptimiseJPEG(std::string_view data, bool turn_upright);

// A TIFF stream (EXIF without its "Exif\0\0" header) holding nothing but the
// orientation tag, for an output that keeps the tag and no other metadata.
std::string OrientationOnlyExif(int orientation);

}  // namespace brevalo::basic::jpeg
