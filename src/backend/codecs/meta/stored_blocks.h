// The metadata HEIF (HEIC, AVIF) and JPEG XL files carry beside their
// pictures, taken out of the container as stored: exiv2 0.27 reads neither
// container (it takes a HEIF for a QuickTime movie and describes the movie).
//
// Every function is self-contained and thread-safe; damaged input is an
// Error ("metadata: ..."), never a crash or a hang.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace brevalo::basic::meta {

// EXIF as a TIFF stream (from its "II*\0" or "MM\0*" header on), XMP as its
// packet text; empty text: none found.
struct StoredBlocks {
  std::string exif;
  std::string xmp;
};

// The primary image's "Exif" item and its "mime" item of content type
// "application/rdf+xml" (the first of each).
Result<StoredBlocks> ReadHeifItems(std::string_view file);

// The "Exif" and "xml " boxes of a JPEG XL container (also when stored
// Brotli-compressed in "brob" boxes); a bare codestream has none.
Result<StoredBlocks> ReadJxlBoxes(std::string_view file);

// An "Exif" item's or box's payload (a 4-byte big-endian offset, then the
// TIFF stream that many bytes further on) as its TIFF stream; "" when no TIFF
// header is where the offset points, nor right after "Exif\0\0".
std::string_view TiffOfExifPayload(std::string_view payload);

// The orientation (1..8) in IFD0 of a TIFF stream; 1 when it has none or
// cannot be read.
int OrientationOf(std::string_view tiff);

}  // namespace brevalo::basic::meta
