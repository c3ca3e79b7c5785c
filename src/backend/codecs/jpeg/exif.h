// Reading the orientation from a JPEG's EXIF (APP1) segment.
#pragma once

#include <string_view>

namespace brevalo::basic::jpeg {

// The orientation (1..8) stored in IFD0 of an APP1 payload that starts with
// "Exif\0\0" and a TIFF header. Returns 1 (upright) when the payload is not
// EXIF, is damaged, or has no valid orientation entry. Never reads outside
// the payload.
int ExifOrientation(std::string_view app1_payload);

}  // namespace brevalo::basic::jpeg
