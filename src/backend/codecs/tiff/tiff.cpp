#include "backend/codecs/tiff/tiff.h"

#include <fmt/format.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend/picture/orientation.h"

namespace brevalo::basic::tiff {
namespace {

using image::Picture;
using image::PixelLayout;

// The file in memory that libtiff reads through the client procedures.
struct Source {
  std::string_view data;
  uint64_t pos = 0;
};

tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* src = static_cast<Source*>(handle);
  if (size <= 0 || src->pos >= src->data.size()) return 0;
  const uint64_t n =
      std::min<uint64_t>(uint64_t(size), src->data.size() - src->pos);
  std::memcpy(buffer, src->data.data() + src->pos, n);
  src->pos += n;
  return tmsize_t(n);
}

tmsize_t Write(thandle_t, void*, tmsize_t) { return 0; }

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* src = static_cast<Source*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = src->pos;
  if (whence == SEEK_END) base = src->data.size();
  // Offsets are unsigned; a position past the end reads nothing.
  src->pos = base + offset;
  return src->pos;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) {
  return static_cast<Source*>(handle)->data.size();
}
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

// The first complaint libtiff makes about one handle.
int Complain(TIFF*, void* user_data, const char* module, const char* format,
             va_list args) {
  auto* text = static_cast<std::string*>(user_data);
  if (text->empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    *text = buffer;
    (void)module;
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const {
    TIFFOpenOptionsFree(options);
  }
};

// An open TIFF handle over data and what libtiff said about it.
class Reader {
 public:
  Status Open(std::string_view data, uint64_t max_bytes) {
    source_.data = data;
    if (!LooksLikeTIFF(data)) return Fail("TIFF: not a TIFF file");
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(
        TIFFOpenOptionsAlloc());
    if (!options) return Fail("TIFF: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Complain, &complaint_);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
    // No single allocation of libtiff's may exceed what the picture may
    // take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options.get(), tmsize_t(std::min<uint64_t>(max_bytes, INT64_MAX)));
    // "m": no memory mapping, every read goes through Read.
    tif_.reset(TIFFClientOpenExt("source", "rm", &source_, Read, Write, Seek,
                                 Close, Size, Map, Unmap, options.get()));
    if (!tif_) return std::unexpected(Failure("cannot read the file"));
    return {};
  }

  TIFF* get() const { return tif_.get(); }

  Error Failure(std::string_view what) const {
    if (complaint_.empty()) return Error(fmt::format("TIFF: {}", what));
    return Error(fmt::format("TIFF: {}: {}", what, complaint_));
  }

 private:
  Source source_;
  std::string complaint_;
  std::unique_ptr<TIFF, TiffClose> tif_;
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
      if (a == 0 || a == 255) continue;
      for (size_t c = 0; c < 3; ++c) {
        picture.pixels[i + c] =
            uint8_t(std::min(255u, (picture.pixels[i + c] * 255u + a / 2) / a));
      }
    }
  }

  uint32_t icc_size = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &icc_size, &icc) &&
      icc != nullptr && icc_size > 0) {
    picture.icc_profile.assign(static_cast<const char*>(icc), icc_size);
  }
  return image::Orient(std::move(picture), orientation);
}

}  // namespace brevalo::basic::tiff
