/*
 * Decodes PNG files into 8-bit grey, RGB or RGBA pictures and hands encoding to the lossless or
 * the palette encoder. Decoding goes through a job record: DecodePNG fills in the input and the
 * limit, RunRead drives libpng, and the callbacks feed it bytes and record its error text. The
 * size limit is applied from the header alone in CheckPNGHeader and again in RunRead, once the
 * real channel count is known. IsAPNG only walks the chunk list and decodes nothing.
 */
#include "backend/codecs/png/png.h"

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "backend/codecs/png/png_lossless.h"
#include "backend/codecs/png/png_palette.h"
#include "backend/picture/icc.h"

// libpng reports failures through the error callback, which must not return;
// it longjmps back to the Run* function that started the work. Those functions
// keep no C++ objects with destructors in their own frame: what they fill
// lives in a job record owned by the caller.

namespace brevalo::basic::png {
namespace {

using image::Picture;
using image::PixelLayout;

constexpr size_t kErrorSize = 256;
// Largest ancillary chunk (an embedded colour profile, mostly) we accept.
constexpr png_alloc_size_t kMaxChunkBytes = 16 << 20;

struct ErrorSink {
  char text[kErrorSize] = {};
};

// Copies the message into the job before jumping, since the text may not outlive libpng's stack
// frames; longer messages are cut to 255 characters. The value 1 makes setjmp in RunRead return
// non-zero, which leads to its cleanup branch.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->text, kErrorSize, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // never print

// ---- Decoding ----

struct ReadJob {
  ErrorSink error;  // first: libpng's error pointer
  // A view only: the caller's bytes must stay alive for the whole read.
  std::string_view data;
  // Never exceeds data.size(), so the subtraction in ReadBytes cannot wrap.
  size_t offset = 0;
  uint64_t max_bytes = 0;
  bool too_large = false;  // refused for its size
  Picture picture;
  // Kept here and not in RunRead, so that a longjmp out of png_read_image does not skip its
  // destructor.
  std::vector<png_bytep> rows;
};

void ReadBytes(png_structp png, png_bytep out, size_t size) {
  auto* job = static_cast<ReadJob*>(png_get_io_ptr(png));
  // With 100 bytes of data and offset 96, a request for 8 exceeds the 4 left and fails before
  // anything is copied.
  if (size > job->data.size() - job->offset) {
    png_error(png, "the file is cut short");
  }
  std::memcpy(out, job->data.data() + job->offset, size);
  job->offset += size;
}

// Asks libpng for 8-bit grey, RGB or RGBA whatever the stored format.
void RequestEightBit(png_structp png, png_infop info) {
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  const bool transparent_colour = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (transparent_colour) png_set_tRNS_to_alpha(png);
  // Scaling rounds to the nearest 8-bit value where stripping would just drop the low byte: 0x00FF
  // becomes 1, not 0.
  if (depth == 16) png_set_scale_16(png);
  // Picture has no grey-with-alpha layout here, so such images are widened to RGBA. A grey file
  // with a tRNS chunk therefore ends with 4 channels, not 2.
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 &&
      ((colour & PNG_COLOR_MASK_ALPHA) != 0 || transparent_colour)) {
    png_set_gray_to_rgb(png);
  }
  // Has to be set before png_read_update_info, so that png_read_image merges the Adam7 passes into
  // full rows.
  png_set_interlace_handling(png);
}

bool RunRead(ReadJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job->error,
                                           OnError, OnWarning);
  if (png == nullptr) {
    std::snprintf(job->error.text, kErrorSize, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Every later png_error lands here, including those raised in ReadBytes. `png` and `info` are
  // not changed between setjmp and such a jump, so their values are still defined.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, job, ReadBytes);
  // Metadata chunks are skipped unread: libpng would otherwise allocate (and
  // clear) whatever length a chunk header claims before finding the data
  // missing. Any other chunk is capped at kMaxChunkBytes.
  static constexpr png_byte kSkipped[] =
      "tEXt\0zTXt\0iTXt\0tIME\0eXIf\0sPLT\0hIST\0pCAL\0sCAL\0";
  // Each name takes 5 bytes with its NUL: 9 names make 45, the literal's own NUL makes 46, and 46
  // / 5 is 9 again.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped,
                              int(sizeof kSkipped / 5));
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  RequestEightBit(png, info);
  // From here on the getters describe the converted output, not the stored format; the channel
  // count and row size below depend on that.
  png_read_update_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  // Computed in 64 bits: 100000 x 50000 in RGBA is 20000000000 bytes, which 32 bits cannot hold.
  // PNG sides stay below 2^31, so the product with 4 channels still fits.
  const uint64_t bytes = uint64_t(width) * height * uint64_t(channels);
  if (bytes > job->max_bytes) {
    job->too_large = true;
    std::snprintf(job->error.text, kErrorSize,
                  "picture too large: %ux%u would need %llu bytes decoded, "
                  "more than the limit of %llu",
                  unsigned(width), unsigned(height),
                  static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(job->max_bytes));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (channels != 1 && channels != 3 && channels != 4) {
    png_error(png, "unexpected channel count");
  }
  // libpng writes rows straight into the picture, so a row must be exactly one byte per sample; a
  // larger one would run past its end.
  if (png_get_rowbytes(png, info) != size_t(width) * channels) {
    png_error(png, "unexpected row size");
  }
  Picture& picture = job->picture;
  picture.width = int(width);
  picture.height = int(height);
  picture.layout = channels == 1   ? PixelLayout::kGray
                   : channels == 3 ? PixelLayout::kRGB
                                   : PixelLayout::kRGBA;
  png_charp name = nullptr;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  int compression = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_size)) {
    // The profile belongs to libpng and is freed with `info`, so it is copied.
    picture.icc_profile.assign(reinterpret_cast<const char*>(profile),
                               profile_size);
  }
  picture.pixels.resize(bytes);
  job->rows.resize(height);
  // The row pointers are taken only after the resize, which may move the pixels.
  for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = picture.row(int(y));
  png_read_image(png, job->rows.data());
  // Reads on to the end chunk, so a file cut off after its last pixel row still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Status CheckPNGHeader(std::string_view head, uint64_t max_bytes) {
  if (head.empty()) return Fail("PNG: the file is empty");
  if (head.size() < 8 ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(head.data()), 0, 8) != 0) {
    return Fail("PNG: not a PNG file (bad signature)");
  }
  // Length (13), "IHDR", 13 bytes of data, CRC (checked by the decoder).
  constexpr size_t kEnd = 8 + 4 + 4 + 13 + 4;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  auto be32 = [&](size_t at) {
    return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 |
           uint32_t(p[at + 2]) << 8 | uint32_t(p[at + 3]);
  };
  // 33 bytes are needed: the signature, then the length at 8, the type at 12 and the IHDR data
  // from 16 to 28, followed by the CRC.
  if (head.size() < kEnd || be32(8) != 13 ||
      std::memcmp(p + 12, "IHDR", 4) != 0) {
    return Fail("PNG: the header is missing or cut short");
  }
  const uint32_t width = be32(16), height = be32(20);
  const int depth = p[24], colour = p[25];
  // Each colour type allows its own bit depths; an unknown type such as 1 or 5 fails in the last
  // branch.
  const bool depth_ok =
      colour == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 ||
                     depth == 16)
      : colour == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
                    : (colour == 2 || colour == 4 || colour == 6) &&
                          (depth == 8 || depth == 16);
  if (width == 0 || height == 0 || width > PNG_UINT_31_MAX ||
      height > PNG_UINT_31_MAX || !depth_ok || p[26] != 0 || p[27] != 0 ||
      p[28] > 1) {
    return Fail("PNG: the header is not valid");
  }
  // The fewest channels the decoder gives for the colour type (a
  // transparent colour adds an alpha channel, found only when decoding).
  const int channels = colour == 0 ? 1 : colour == 2 || colour == 3 ? 3 : 4;
  const uint64_t bytes = uint64_t(width) * height * channels;
  if (bytes > max_bytes) {
    return Fail(image::TooLarge(fmt::format(
        "PNG: picture too large: {}x{} would need {} bytes decoded, more "
        "than the limit of {}",
        width, height, bytes, max_bytes)));
  }
  return {};
}

bool IsAPNG(std::string_view data) {
  if (!LooksLikePNG(data)) return false;
  const auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(data[at])) << 24 |
           uint32_t(uint8_t(data[at + 1])) << 16 |
           uint32_t(uint8_t(data[at + 2])) << 8 |
           uint32_t(uint8_t(data[at + 3]));
  };
  // Each chunk is length, type, data and CRC, so the next starts 12 + length further on: after
  // IHDR at 8 with 13 bytes comes 33. Every step moves at least 12 bytes, so the loop ends.
  for (size_t at = 8; at + 8 <= data.size();) {
    const std::string_view type = data.substr(at + 4, 4);
    if (type == "acTL") return true;
    // The animation chunk has to come before the image data, so the search can stop here.
    if (type == "IDAT") return false;
    // Added in 64 bits, so a claimed length of 0xFFFFFFFF cannot wrap round to an earlier
    // position.
    const uint64_t next = uint64_t(at) + 12 + u32(at);
    if (next > data.size()) return false;
    at = size_t(next);
  }
  return false;
}

bool LooksLikePNG(std::string_view bytes) {
  return bytes.starts_with("\x89PNG\r\n\x1A\n");
}

Result<Picture> DecodePNG(std::string_view data, uint64_t max_bytes) {
  if (data.empty()) return Fail("PNG: the file is empty");
  if (data.size() < 8 ||
      png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) != 0) {
    return Fail("PNG: not a PNG file (bad signature)");
  }
  // Owns everything the read fills, so it is all released here even when libpng jumped out.
  ReadJob job;
  job.data = data;
  job.max_bytes = max_bytes;
  if (!RunRead(&job)) {
    std::string text = fmt::format("PNG: {}", job.error.text);
    return Fail(job.too_large ? image::TooLarge(std::move(text))
                              : Error(std::move(text)));
  }
  Picture& picture = job.picture;
  // Alpha is not counted, as a colour profile describes the colour channels only. A profile that
  // does not fit is dropped and the picture kept.
  const int colour_channels = picture.layout == PixelLayout::kGray ? 1 : 3;
  if (!image::IccProfileFits(picture.icc_profile, colour_channels)) {
    picture.icc_profile.clear();
  }
  // `picture` is a reference into the job, so without std::move the pixels would be copied.
  return std::move(picture);
}

Result<std::string> EncodePNG(const Picture& picture, int64_t quality) {
  // 100 and above is lossless; 99 and below goes to the palette encoder with the value passed on
  // unclamped.
  if (quality >= 100) return EncodeLosslessPNG(picture);
  PaletteOptions options;
  options.quality = quality;
  return EncodePalettePNG(picture, options);
}

}  // namespace brevalo::basic::png
