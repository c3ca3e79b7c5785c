/*
 * Decodes WebP streams to RGBA and encodes pictures as lossy or lossless WebP. Both directions
 * start with a check, of the stream's header or of the picture's size and buffer, so that bad
 * input is refused before large buffers are allocated. Animated streams are passed on to
 * DecodeWebPFirstFrame. The encoders expand grey to RGB, import the pixels into a libwebp picture
 * and collect the output in memory; an ICC profile that fits is then added to the finished
 * bitstream through the mux library.
 */
#include "backend/codecs/webp/webp.h"

#include <fmt/format.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "backend/codecs/webp/webp_anim.h"
#include "backend/picture/icc.h"

namespace brevalo::basic::webp {
namespace {

using image::Picture;
using image::PixelLayout;

// Meant for failures only: VP8_STATUS_OK would also come out as "unknown failure".
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "not a WebP file or damaged data";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file is cut short";
    default:
      return "unknown failure";
  }
}

// The ICCP chunk of a WebP container, or empty.
std::string ReadIcc(std::string_view data) {
  WebPData bytes{reinterpret_cast<const uint8_t*>(data.data()), data.size()};
  // Without a copy the mux refers to the caller's bytes, which must stay alive until it is
  // deleted. If it cannot be created, the result is empty, just as for a file without a profile,
  // so decoding carries on.
  WebPMux* mux = WebPMuxCreate(&bytes, /*copy_data=*/0);
  if (mux == nullptr) return {};
  std::string icc;
  WebPData chunk{};
  if (WebPMuxGetChunk(mux, "ICCP", &chunk) == WEBP_MUX_OK) {
    // The chunk points at memory that the mux does not hand over, so it is copied before the mux
    // goes.
    icc.assign(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
  }
  WebPMuxDelete(mux);
  return icc;
}

// bitstream with profile added as an ICCP chunk.
Result<std::string> AddIcc(const std::string& bitstream,
                           const std::string& profile) {
  WebPData image{reinterpret_cast<const uint8_t*>(bitstream.data()),
                 bitstream.size()};
  WebPMux* mux = WebPMuxCreate(&image, /*copy_data=*/0);
  if (mux == nullptr) return Fail("WebP: cannot add the colour profile");
  WebPData icc{reinterpret_cast<const uint8_t*>(profile.data()),
               profile.size()};
  WebPData assembled{};
  // The && chain assembles only when the profile went in. The assembled bytes are a separate
  // allocation: they outlive the mux and have to be released with WebPDataClear once copied.
  const bool ok =
      WebPMuxSetChunk(mux, "ICCP", &icc, /*copy_data=*/1) == WEBP_MUX_OK &&
      WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!ok) return Fail("WebP: cannot add the colour profile");
  std::string out(reinterpret_cast<const char*>(assembled.bytes),
                  assembled.size);
  WebPDataClear(&assembled);
  return out;
}

// Repeats each sample three times, interleaved. No row padding is added, which is why both
// encoders pass width * 3 as the stride of the result.
std::vector<uint8_t> GreyToRgb(const Picture& picture) {
  std::vector<uint8_t> rgb(picture.pixels.size() * 3);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = picture.pixels[i];
  }
  return rgb;
}

}  // namespace

namespace {

// The stream's features, refused as DecodeWebP refuses them before decoding.
Result<WebPBitstreamFeatures> Features(std::string_view data,
                                       uint64_t max_bytes) {
  if (data.empty()) return Fail("WebP: the file is empty");
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  WebPBitstreamFeatures features{};
  // Reads the header only, so the size is known before any pixel memory is requested.
  if (VP8StatusCode status = WebPGetFeatures(bytes, data.size(), &features);
      status != VP8_STATUS_OK) {
    return Fail(fmt::format("WebP: {}", StatusText(status)));
  }
  // Widened to 64 bits before multiplying, so that the product cannot overflow an int. It is 4
  // bytes per pixel even without alpha, as the output is RGBA: 1000x500 counts as 2,000,000 bytes.
  // A size equal to the limit passes.
  const uint64_t size =
      uint64_t(features.width) * uint64_t(features.height) * 4;
  if (size > max_bytes) {
    return Fail(image::TooLarge(fmt::format(
        "WebP: picture too large: {}x{} would need {} bytes decoded, more "
        "than the limit of {}",
        features.width, features.height, size, max_bytes)));
  }
  return features;
}

}  // namespace

Status CheckWebPHeader(std::string_view head, uint64_t max_bytes) {
  auto features = Features(head, max_bytes);
  if (!features) return Fail(features.error());
  return {};
}

bool LooksLikeWebP(std::string_view bytes) {
  // Bytes 4 to 7 hold the RIFF size and are not looked at. The length test comes first because
  // substr throws when its start lies past the end.
  return bytes.size() >= 12 && bytes.starts_with("RIFF") &&
         bytes.substr(8, 4) == "WEBP";
}

Result<Picture> DecodeWebP(std::string_view data, uint64_t max_bytes) {
  auto features_or = Features(data, max_bytes);
  if (!features_or) return Fail(features_or.error());
  const WebPBitstreamFeatures& features = *features_or;
  // libwebp's simple decoder, used below, does not take animations, so they leave here, before the
  // buffer is allocated.
  if (features.has_animation) return DecodeWebPFirstFrame(data, max_bytes);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const uint64_t size =
      uint64_t(features.width) * uint64_t(features.height) * 4;
  Picture picture;
  picture.width = features.width;
  picture.height = features.height;
  picture.layout = PixelLayout::kRGBA;
  picture.pixels.resize(size);
  // Decodes straight into the picture's buffer. Damage behind an intact header shows up only here,
  // as a null result.
  if (WebPDecodeRGBAInto(bytes, data.size(), picture.pixels.data(), size,
                         int(picture.stride())) == nullptr) {
    return Fail("WebP: the data is damaged or cut short");
  }
  picture.icc_profile = ReadIcc(data);
  // A profile that is not for three channels is dropped, and the picture is still returned.
  if (!image::IccProfileFits(picture.icc_profile, 3)) {
    picture.icc_profile.clear();
  }
  return picture;
}

namespace {

Status CheckEncodable(const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("WebP: cannot encode an empty picture");
  }
  // The import functions get a pointer and a stride but no length, so a shorter buffer would be
  // read past its end.
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("WebP: the picture's pixel buffer does not match its size");
  }
  if (picture.width > WEBP_MAX_DIMENSION ||
      picture.height > WEBP_MAX_DIMENSION) {
    return Fail(image::TooLarge(fmt::format(
        "WebP: picture too large: {}x{}; the format allows at most {} pixels "
        "in either direction",
        picture.width, picture.height, WEBP_MAX_DIMENSION)));
  }
  return {};
}

// libwebp calls this with each next piece of output. custom_ptr must point to a std::string, as
// EncodeWebpLossless sets it; returning 0 would abort the encoding.
int WriteTo(const uint8_t* data, size_t size, const WebPPicture* picture) {
  static_cast<std::string*>(picture->custom_ptr)
      ->append(reinterpret_cast<const char*>(data), size);
  return 1;
}

}  // namespace

Result<std::string> EncodeWebpLossless(const Picture& picture, int64_t effort) {
  if (auto st = CheckEncodable(picture); !st) return Fail(st.error());
  WebPConfig config;
  // Effort 0..6 is spread over presets 0..9, and adding 3 before dividing by 6 rounds to the
  // nearest: 1 gives 12 / 6 = 2, 3 gives 30 / 6 = 5, 5 gives 48 / 6 = 8.
  if (!WebPConfigInit(&config) ||
      !WebPConfigLosslessPreset(
          &config, int(std::clamp<int64_t>(effort, 0, 6) * 9 + 3) / 6)) {
    return Fail("WebP: encoding failed (configuration)");
  }
  config.exact = 1;  // colours under clear pixels stay as they are
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) return Fail("WebP: encoding failed");
  // Has to be set before the import, which then stores ARGB. Importing as YUV would already lose
  // colour, whatever the encoder did afterwards.
  pic.use_argb = 1;
  pic.width = picture.width;
  pic.height = picture.height;
  std::vector<uint8_t> expanded;
  int imported = 0;
  if (picture.layout == PixelLayout::kRGBA) {
    imported = WebPPictureImportRGBA(&pic, picture.pixels.data(),
                                     int(picture.stride()));
  } else {
    const uint8_t* rgb = picture.pixels.data();
    if (picture.layout == PixelLayout::kGray) {
      expanded = GreyToRgb(picture);
      rgb = expanded.data();
    }
    imported = WebPPictureImportRGB(&pic, rgb, picture.width * 3);
  }
  std::string bitstream;
  pic.writer = WriteTo;
  pic.custom_ptr = &bitstream;
  // Encoding is skipped when the import failed. The picture is freed on both outcomes, before the
  // result is looked at.
  const bool ok = imported != 0 && WebPEncode(&config, &pic) != 0;
  WebPPictureFree(&pic);
  if (!ok) return Fail("WebP: encoding failed");
  if (!image::IccProfileFits(picture.icc_profile, 3)) return bitstream;
  return AddIcc(bitstream, picture.icc_profile);
}

Result<std::string> EncodeWebp(const Picture& picture, int64_t quality,
                               bool lossless, const WebpSettings& settings) {
  if (auto st = CheckEncodable(picture); !st) return Fail(st.error());
  // Of the settings only method counts here, as the effort; quality, sharp_yuv and alpha_quality
  // are ignored.
  if (lossless) return EncodeWebpLossless(picture, settings.method);
  WebPConfig config;
  WebPPicture pic;
  const float q = float(std::clamp<int64_t>(quality, 0, 100));
  // The preset fills the whole config, so it must run before the single fields below are changed.
  // Both calls also fail when the library's version does not fit the headers it was compiled with.
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, q) ||
      !WebPPictureInit(&pic)) {
    return Fail("WebP: the library does not match its headers");
  }
  config.method = std::clamp(settings.method, 0, 6);
  config.alpha_quality = std::clamp(settings.alpha_quality, 0, 100);
  config.use_sharp_yuv = settings.sharp_yuv ? 1 : 0;
  // Imported as YUV unless the encoder converts the colours itself, as it
  // does for sharp YUV.
  pic.use_argb = config.use_sharp_yuv ? 1 : 0;
  pic.width = picture.width;
  pic.height = picture.height;
  // The writer owns a growing buffer that WebPPictureFree does not release, so each path after the
  // encoding clears it, on success only once the bytes have been copied out.
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;

  std::vector<uint8_t> expanded;
  const uint8_t* pixels = picture.pixels.data();
  int stride = int(picture.stride());
  if (picture.layout == PixelLayout::kGray) {
    expanded = GreyToRgb(picture);
    pixels = expanded.data();
    stride = picture.width * 3;
  }
  // Whatever is not RGBA is three bytes per pixel by now: RGB as it came, or expanded grey with
  // its own pointer and stride.
  const bool imported = picture.layout == PixelLayout::kRGBA
                            ? WebPPictureImportRGBA(&pic, pixels, stride)
                            : WebPPictureImportRGB(&pic, pixels, stride);
  const bool ok = imported && WebPEncode(&config, &pic);
  WebPPictureFree(&pic);
  if (!ok) {
    WebPMemoryWriterClear(&writer);
    return Fail("WebP: encoding failed");
  }
  std::string bitstream(reinterpret_cast<const char*>(writer.mem), writer.size);
  WebPMemoryWriterClear(&writer);
  if (!image::IccProfileFits(picture.icc_profile, 3)) return bitstream;
  return AddIcc(bitstream, picture.icc_profile);
}

}  // namespace brevalo::basic::webp
