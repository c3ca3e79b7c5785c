/*
 * Turns JPEG XL bytes into an upright 8-bit picture, or only checks their header, by answering
 * libjxl's decoding events. Both entry points go through NewDecoder for the setup and ShapeOf for
 * the size limit, so a picture that is too large is refused before a pixel buffer exists.
 * DecodeJXL then takes the events in order: the header fixes the shape, the colours give the
 * profile, the output buffer is sized from the shape, and the finished frame becomes the picture.
 */
#include "backend/codecs/jxl/jxl.h"

#include <fmt/format.h>
#include <jxl/decode.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brevalo::basic::jxl {
namespace {

using image::Picture;
using image::PixelLayout;

struct DecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderFree>;

// What the basic information says about the picture to be made.
struct Shape {
  int width = 0;   // upright
  int height = 0;  // upright
  bool grey = false;
  bool alpha = false;

  PixelLayout layout() const {
    if (alpha) return PixelLayout::kRGBA;
    return grey ? PixelLayout::kGray : PixelLayout::kRGB;
  }
  // Channels asked of the decoder: grey with alpha comes as two and is
  // expanded afterwards.
  uint32_t channels() const {
    if (grey) return alpha ? 2 : 1;
    return alpha ? 4 : 3;
  }
};

// The limit is held against the finished picture, not the decoder's buffer: grey with alpha counts
// as kRGBA although only two channels are decoded.
Result<Shape> ShapeOf(const JxlBasicInfo& info, uint64_t max_bytes) {
  if (info.xsize == 0 || info.ysize == 0) {
    return Fail("JPEG XL: the picture has no size");
  }
  Shape shape;
  // Orientations 5 to 8 turn the picture a quarter.
  const bool turned = info.orientation >= JXL_ORIENT_TRANSPOSE;
  // An info of 4000x3000 with orientation 6 gives w = 3000 and h = 4000.
  const uint64_t w = turned ? info.ysize : info.xsize;
  const uint64_t h = turned ? info.xsize : info.ysize;
  shape.grey = info.num_color_channels == 1;
  shape.alpha = info.alpha_bits > 0;
  // Two sides of at most INT32_MAX and four bytes a pixel stay just below 2^64, so the product
  // cannot wrap for them. Longer sides are refused on their own below, which also makes the casts
  // to int exact.
  const uint64_t bytes = w * h * uint64_t(image::BytesPerPixel(shape.layout()));
  if (bytes > max_bytes || w > uint64_t(INT32_MAX) || h > uint64_t(INT32_MAX)) {
    return Fail(image::TooLarge(fmt::format(
        "JPEG XL: the picture is too large ({}x{} pixels, {} bytes decoded, "
        "limit {})",
        w, h, bytes, max_bytes)));
  }
  shape.width = int(w);
  shape.height = int(h);
  return shape;
}

// Sets the whole file as input and subscribes to `events` alone. libjxl reads the bytes in place,
// so data must outlive the decoder. The signature is tested first, which gives foreign bytes their
// own message.
Result<Decoder> NewDecoder(std::string_view data, int events) {
  if (data.empty()) return Fail("JPEG XL: the file is empty");
  if (!LooksLikeJXL(data)) return Fail("JPEG XL: not a JPEG XL file");
  Decoder decoder(JxlDecoderCreate(nullptr));
  if (!decoder) return Fail("JPEG XL: out of memory");
  if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(),
                         reinterpret_cast<const uint8_t*>(data.data()),
                         data.size()) != JXL_DEC_SUCCESS) {
    return Fail("JPEG XL: cannot set up the decoder");
  }
  // The input stays open: a file that ends early then asks for more
  // instead of failing as damaged.
  return decoder;
}

Error StepError(JxlDecoderStatus status) {
  if (status == JXL_DEC_NEED_MORE_INPUT) {
    return Error("JPEG XL: the file is cut short");
  }
  return Error("JPEG XL: not a JPEG XL file or damaged data");
}

// Grey has no primaries, so its curve and white point decide. In colour the primaries count too:
// Display P3 shares the curve and white point of sRGB but still keeps its profile.
bool IsSrgb(const JxlColorEncoding& c) {
  const bool srgb_curve = c.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
  if (c.color_space == JXL_COLOR_SPACE_GRAY) {
    return srgb_curve && c.white_point == JXL_WHITE_POINT_D65;
  }
  return c.color_space == JXL_COLOR_SPACE_RGB && srgb_curve &&
         c.white_point == JXL_WHITE_POINT_D65 &&
         c.primaries == JXL_PRIMARIES_SRGB;
}

// The profile of the decoded pixels, empty for sRGB.
std::string ReadProfile(const JxlDecoder* decoder) {
  // Asked first because its fields can be compared directly. The call fails when the colours are
  // given only as an ICC profile, and the code then goes on to fetch that.
  JxlColorEncoding encoding{};
  if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr,
                                         JXL_COLOR_PROFILE_TARGET_DATA,
                                         &encoding) == JXL_DEC_SUCCESS &&
      IsSrgb(encoding)) {
    return {};
  }
  size_t size = 0;
  if (JxlDecoderGetICCProfileSize(decoder, nullptr,
                                  JXL_COLOR_PROFILE_TARGET_DATA,
                                  &size) != JXL_DEC_SUCCESS ||
      size == 0) {
    return {};
  }
  std::string profile(size, '\0');
  if (JxlDecoderGetColorAsICCProfile(decoder, nullptr,
                                     JXL_COLOR_PROFILE_TARGET_DATA,
                                     reinterpret_cast<uint8_t*>(profile.data()),
                                     size) != JXL_DEC_SUCCESS) {
    return {};
  }
  return profile;
}

}  // namespace

// A prefix too short to decide gives JXL_SIG_NOT_ENOUGH_BYTES, which counts as no.
bool LooksLikeJXL(std::string_view bytes) {
  const JxlSignature signature = JxlSignatureCheck(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

Status CheckJXLHeader(std::string_view data, uint64_t max_bytes) {
  auto decoder = NewDecoder(data, JXL_DEC_BASIC_INFO);
  if (!decoder) return std::unexpected(decoder.error());
  const JxlDecoderStatus status = JxlDecoderProcessInput(decoder->get());
  if (status != JXL_DEC_BASIC_INFO) return Fail(StepError(status));
  JxlBasicInfo info{};
  if (JxlDecoderGetBasicInfo(decoder->get(), &info) != JXL_DEC_SUCCESS) {
    return Fail("JPEG XL: the basic information cannot be read");
  }
  auto shape = ShapeOf(info, max_bytes);
  if (!shape) return std::unexpected(shape.error());
  return {};
}

Result<Picture> DecodeJXL(std::string_view data, uint64_t max_bytes) {
  auto decoder = NewDecoder(
      data, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
  if (!decoder) return std::unexpected(decoder.error());
  JxlDecoder* dec = decoder->get();

  Shape shape;
  // num_channels is filled in from the header. The final 0 is the row alignment: rows follow each
  // other without padding, which the size test below relies on.
  JxlPixelFormat format{0, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  std::vector<uint8_t> buffer;
  std::string profile;
  bool have_info = false;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    switch (status) {
      case JXL_DEC_BASIC_INFO: {
        JxlBasicInfo info{};
        if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) {
          return Fail("JPEG XL: the basic information cannot be read");
        }
        auto checked = ShapeOf(info, max_bytes);
        if (!checked) return std::unexpected(checked.error());
        shape = *checked;
        format.num_channels = shape.channels();
        have_info = true;
        break;
      }
      case JXL_DEC_COLOR_ENCODING:
        profile = ReadProfile(dec);
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        if (!have_info) return Fail("JPEG XL: picture before its header");
        size_t size = 0;
        // One byte a sample: 100x50 in RGB must come to 15000. A mismatch would shift the rows
        // when the buffer is read by the shape.
        if (JxlDecoderImageOutBufferSize(dec, &format, &size) !=
                JXL_DEC_SUCCESS ||
            size != size_t(shape.width) * size_t(shape.height) *
                        format.num_channels) {
          return Fail("JPEG XL: the frame does not match the picture's size");
        }
        buffer.resize(size);
        // libjxl writes here during later calls, so the buffer must not move or change size before
        // JXL_DEC_FULL_IMAGE.
        if (JxlDecoderSetImageOutBuffer(dec, &format, buffer.data(), size) !=
            JXL_DEC_SUCCESS) {
          return Fail("JPEG XL: cannot set the output buffer");
        }
        break;
      }
      case JXL_DEC_FULL_IMAGE: {
        // The first frame is the picture; the rest is not read.
        Picture picture;
        picture.width = shape.width;
        picture.height = shape.height;
        picture.layout = shape.layout();
        if (shape.grey && shape.alpha) {
          // The buffer holds two bytes a pixel and the picture four: the pair 80, 255 becomes 80,
          // 80, 80, 255.
          picture.pixels.resize(buffer.size() * 2);
          for (size_t i = 0, n = buffer.size() / 2; i < n; ++i) {
            uint8_t* out = &picture.pixels[i * 4];
            out[0] = out[1] = out[2] = buffer[i * 2];
            out[3] = buffer[i * 2 + 1];
          }
        } else {
          picture.pixels = std::move(buffer);
        }
        // A grey profile does not describe the expanded RGB pixels.
        if (!(shape.grey && shape.alpha)) picture.icc_profile = profile;
        return picture;
      }
      // Reached only without a finished frame, since JXL_DEC_FULL_IMAGE returns.
      case JXL_DEC_SUCCESS:
        return Fail("JPEG XL: the file holds no picture");
      default:
        return Fail(StepError(status));
    }
  }
}

}  // namespace brevalo::basic::jxl
