/*
 * Reads the first page of an in-memory TIFF through libtiff's RGBA interface. Checking and
 * decoding start alike: a Reader tests the signature and opens the handle, then the page size is
 * held against the limit before a raster is allocated. Decoding goes on to unpack the raster into
 * bytes, undo premultiplied alpha, copy the profile and turn the picture upright. The Reader must
 * outlive each use of the handle and of what libtiff lends out through it.
 */
#include "backend/codecs/tiff/tiff.h"

#include <fmt/format.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/codecs/tiff/tiff_memory.h"
#include "backend/picture/orientation.h"

namespace brevalo::basic::tiff {
namespace {

using image::Picture;
using image::PixelLayout;

// An open TIFF handle over data and what libtiff said about it.
class Reader {
 public:
  Status Open(std::string_view data, uint64_t max_bytes) {
    source_.data = data;
    if (!LooksLikeTIFF(data)) return Fail("TIFF: not a TIFF file");
    // No single allocation of libtiff's may exceed what the picture may
    // take.
    tif_ = OpenMemory("source", "rm", source_, complaint_, max_bytes);
    if (!tif_) return std::unexpected(Failure("cannot read the file"));
    return {};
  }

  TIFF* get() const { return tif_.get(); }

  // Appends the collected complaint when there is one, as in "TIFF: cannot read the pixels:
  // cause", and otherwise gives the plain message.
  Error Failure(std::string_view what) const {
    if (complaint_.empty()) return Error(fmt::format("TIFF: {}", what));
    return Error(fmt::format("TIFF: {}: {}", what, complaint_));
  }

 private:
  // Members are destroyed in reverse order, so the handle goes first, while the source and the
  // complaint text it was opened with still exist. Keep tif_ last.
  MemoryFile source_;
  std::string complaint_;
  TiffPtr tif_;
};

// The first page's size, checked against max_bytes (as the decoded RGBA
// raster, 4 bytes a pixel).
Status CheckSize(TIFF* tif, uint64_t max_bytes, uint32_t& width,
                 uint32_t& height) {
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0 ||
      height == 0) {
    return Fail("TIFF: the page has no size");
  }
  // Four bytes a pixel are counted even for a page without alpha, because libtiff's raster has
  // that size either way: 1000 x 1000 pixels count as 4,000,000 bytes.
  if (const uint64_t bytes = uint64_t(width) * height * 4; bytes > max_bytes) {
    return Fail(image::TooLarge(fmt::format(
        "TIFF: the picture is too large ({}x{} pixels, {} bytes decoded, "
        "limit {})",
        width, height, bytes, max_bytes)));
  }
  return {};
}

}  // namespace

bool LooksLikeTIFF(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  const std::string_view head = bytes.substr(0, 4);
  // II means little-endian and MM big-endian; the number beside it is 42 (*) for classic files and
  // 43 (+) for BigTIFF. The explicit lengths keep the zero bytes in the comparison.
  return head == std::string_view("II*\0", 4) ||
         head == std::string_view("MM\0*", 4) ||
         head == std::string_view("II+\0", 4) ||
         head == std::string_view("MM\0+", 4);
}

Status CheckTIFFHeader(std::string_view data, uint64_t max_bytes) {
  Reader reader;
  if (Status opened = reader.Open(data, max_bytes); !opened) return opened;
  uint32_t width = 0, height = 0;
  if (Status sized = CheckSize(reader.get(), max_bytes, width, height);
      !sized) {
    return sized;
  }
  char why[1024] = "";
  // Asks libtiff whether it can convert this page to RGBA and, if not, takes the reason from it;
  // no pixels are decoded.
  if (!TIFFRGBAImageOK(reader.get(), why)) {
    return Fail(fmt::format("TIFF: {}", why));
  }
  return {};
}

Result<Picture> DecodeTIFF(std::string_view data, uint64_t max_bytes) {
  Reader reader;
  if (Status opened = reader.Open(data, max_bytes); !opened) {
    return std::unexpected(opened.error());
  }
  TIFF* tif = reader.get();
  uint32_t width = 0, height = 0;
  // Has to come before the raster is allocated, since width and height are whatever the file
  // claims.
  if (Status sized = CheckSize(tif, max_bytes, width, height); !sized) {
    return std::unexpected(sized.error());
  }
  char why[1024] = "";
  TIFFRGBAImage rgba{};
  if (!TIFFRGBAImageOK(tif, why) || !TIFFRGBAImageBegin(&rgba, tif, 0, why)) {
    return Fail(fmt::format("TIFF: {}", why));
  }
  // The raster in the stored order (no flip: the requested orientation is
  // the page's own); the orientation is applied afterwards, transposes
  // included, which libtiff's reader does not do.
  const int orientation = rgba.orientation;
  rgba.req_orientation = rgba.orientation;
  const bool alpha = rgba.alpha != 0;
  std::vector<uint32_t> raster(size_t(width) * height);
  const int got = TIFFRGBAImageGet(&rgba, raster.data(), width, height);
  TIFFRGBAImageEnd(&rgba);
  if (!got) return std::unexpected(reader.Failure("cannot read the pixels"));

  Picture picture;
  picture.width = int(width);
  picture.height = int(height);
  picture.layout = alpha ? PixelLayout::kRGBA : PixelLayout::kRGB;
  picture.pixels.resize(picture.stride() * height);
  uint8_t* out = picture.pixels.data();
  // Each raster element packs one pixel; the macros pick the channels out by position, so the
  // result does not depend on the machine's byte order.
  for (uint32_t pixel : raster) {
    *out++ = uint8_t(TIFFGetR(pixel));
    *out++ = uint8_t(TIFFGetG(pixel));
    *out++ = uint8_t(TIFFGetB(pixel));
    if (alpha) *out++ = uint8_t(TIFFGetA(pixel));
  }
  raster = {};
  if (alpha) {
    // libtiff's RGBA reader hands every alpha over associated
    // (premultiplied); a Picture's is straight.
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
      const unsigned a = picture.pixels[i + 3];
      // Zero alpha would divide by zero, and full alpha leaves the colours as they are.
      if (a == 0 || a == 255) continue;
      for (size_t c = 0; c < 3; ++c) {
        // Adding a / 2 rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
        // The cap catches colours greater than their alpha, such as 200 at alpha 100, which would
        // give 510.
        picture.pixels[i + c] =
            uint8_t(std::min(255u, (picture.pixels[i + c] * 255u + a / 2) / a));
      }
    }
  }

  uint32_t icc_size = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) &&
      icc != nullptr && icc_size > 0) {
    // The buffer belongs to libtiff, so it is copied while the handle is still open.
    picture.icc_profile.assign(static_cast<const char*>(icc), icc_size);
  }
  // Comes last, because the steps above work on the stored width, height and row order.
  return image::Orient(std::move(picture), orientation);
}

}  // namespace brevalo::basic::tiff
