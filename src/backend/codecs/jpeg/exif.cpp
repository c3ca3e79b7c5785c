/*
 * Finds the orientation in an EXIF payload by walking the first directory of its TIFF block. The
 * byte order is read first, because the later reads depend on it, and damage on the way yields 1,
 * upright.
 */
#include "backend/codecs/jpeg/exif.h"

#include <cstdint>

namespace brevalo::basic::jpeg {
namespace {

constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kEntrySize = 12;

// A TIFF block in one of its two byte orders; every read is bounds-checked.
class Tiff {
 public:
  explicit Tiff(std::string_view bytes) : bytes_(bytes) {}

  bool ReadOrder() {
    if (bytes_.size() < 8) return false;
    if (bytes_.substr(0, 2) == "II") {
      little_ = true;
    } else if (bytes_.substr(0, 2) == "MM") {
      little_ = false;
    } else {
      return false;
    }
    uint16_t magic = 0;
    return U16(2, &magic) && magic == 42;
  }

  bool U16(size_t at, uint16_t* out) const {
    // Testing at first keeps the subtraction from wrapping below zero.
    if (at > bytes_.size() || bytes_.size() - at < 2) return false;
    uint16_t a = uint8_t(bytes_[at]), b = uint8_t(bytes_[at + 1]);
    *out = little_ ? uint16_t(a | b << 8) : uint16_t(a << 8 | b);
    return true;
  }

  bool U32(size_t at, uint32_t* out) const {
    // The byte order also decides which half comes first: little-endian 08 00 00 00 gives lo = 8,
    // hi = 0, so 8.
    uint16_t hi = 0, lo = 0;
    if (!U16(at, little_ ? &lo : &hi) || !U16(at + 2, little_ ? &hi : &lo)) {
      return false;
    }
    *out = uint32_t(hi) << 16 | lo;
    return true;
  }

 private:
  std::string_view bytes_;
  bool little_ = false;
};

}  // namespace

int ExifOrientation(std::string_view app1_payload) {
  if (!app1_payload.starts_with(kExifHeader)) return 1;
  Tiff tiff(app1_payload.substr(kExifHeader.size()));
  uint32_t ifd0 = 0;
  uint16_t count = 0;
  // Offsets count from the TIFF header, not from the payload start.
  if (!tiff.ReadOrder() || !tiff.U32(4, &ifd0) || !tiff.U16(ifd0, &count)) {
    return 1;
  }
  for (size_t i = 0; i < count; ++i) {
    size_t entry = size_t(ifd0) + 2 + i * kEntrySize;
    uint16_t tag = 0, type = 0, value = 0;
    uint32_t n = 0;
    if (!tiff.U16(entry, &tag)) return 1;
    if (tag != kOrientationTag) continue;
    if (!tiff.U16(entry + 2, &type) || !tiff.U32(entry + 4, &n) ||
        !tiff.U16(entry + 8, &value)) {
      return 1;
    }
    // A single SHORT sits directly in the entry's value field, at its first two bytes; other types
    // or counts are not accepted.
    if (type != kTypeShort || n != 1 || value < 1 || value > 8) return 1;
    return value;
  }
  return 1;
}

}  // namespace brevalo::basic::jpeg
