#include "backend/codecs/avif/avif.h"

#include <avif/avif.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "backend/picture/icc.h"

namespace brevalo::basic::avif {
namespace {

using image::Picture;
using image::PixelLayout;

struct ImageFree {
  void operator()(avifImage* i) const { avifImageDestroy(i); }
};
struct EncoderFree {
  void operator()(avifEncoder* e) const { avifEncoderDestroy(e); }
};

Result<avifCodecChoice> CodecOf(std::string_view name) {
  avifCodecChoice choice = AVIF_CODEC_CHOICE_AUTO;
  if (name == "aom") choice = AVIF_CODEC_CHOICE_AOM;
  if (name == "rav1e") choice = AVIF_CODEC_CHOICE_RAV1E;
  if (name == "svt") choice = AVIF_CODEC_CHOICE_SVT;
  if (choice == AVIF_CODEC_CHOICE_AUTO ||
      avifCodecName(choice, AVIF_CODEC_FLAG_CAN_ENCODE) == nullptr) {
    return Fail(fmt::format("AVIF: no {} encoder is built in", name));
  }
  return choice;
}

Error AvifError(std::string_view what, avifResult result) {
  return Error(fmt::format("AVIF: {}: {}", what, avifResultToString(result)));
}

}  // namespace

int Quantizer(int64_t quality) {
  return int((100 - std::clamp<int64_t>(quality, 0, 100)) *
                 AVIF_QUANTIZER_WORST_QUALITY +
             50) /
         100;
}

Result<std::string> EncodeAVIF(const Picture& picture, int64_t quality,
                               bool lossless, const Tuning& tuning,
                               const Extras& extras) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("AVIF: cannot encode an empty picture");
  }
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("AVIF: the picture's pixel buffer does not match its size");
  }
  auto codec = CodecOf(tuning.codec);
  if (!codec) return std::unexpected(codec.error());

  const bool alpha = picture.layout == PixelLayout::kRGBA;
  const uint32_t depth = lossless             ? 8
                         : tuning.depth <= 9  ? 8
                         : tuning.depth <= 11 ? 10
                                              : 12;
  const bool full_chroma = lossless || !tuning.subsample_chroma;
  std::unique_ptr<avifImage, ImageFree> image(avifImageCreate(
      uint32_t(picture.width), uint32_t(picture.height), depth,
      full_chroma ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420));
  if (!image) return Fail("AVIF: out of memory");
  // Colours as signalled: the source's profile when it has one, sRGB
  // otherwise (BT.709 primaries, the sRGB curve); YUV from RGB by the
  // BT.601 matrix at full range, as JPEG and WebP store it, or the identity
  // for lossless. Left unspecified, decoders have to guess.
  image->yuvRange = AVIF_RANGE_FULL;
  image->matrixCoefficients = lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY
                                       : AVIF_MATRIX_COEFFICIENTS_BT601;
  if (image::IccProfileFits(picture.icc_profile, 3)) {
    avifImageSetProfileICC(
        image.get(),
        reinterpret_cast<const uint8_t*>(picture.icc_profile.data()),
        picture.icc_profile.size());
  } else {
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  }

  // libavif puts the offset of the TIFF header before the EXIF item itself.
  if (!extras.exif.empty()) {
    avifImageSetMetadataExif(
        image.get(), reinterpret_cast<const uint8_t*>(extras.exif.data()),
        extras.exif.size());
  }
  if (!extras.xmp.empty()) {
    avifImageSetMetadataXMP(image.get(),
                            reinterpret_cast<const uint8_t*>(extras.xmp.data()),
                            extras.xmp.size());
  }

  // libavif reads RGB or RGBA rows; grey is spread over three channels.
  std::vector<uint8_t> expanded;
  const uint8_t* rows = picture.pixels.data();
  uint32_t row_bytes = uint32_t(picture.stride());
  if (picture.layout == PixelLayout::kGray) {
    expanded.resize(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      expanded[i * 3] = expanded[i * 3 + 1] = expanded[i * 3 + 2] =
          picture.pixels[i];
    }
    rows = expanded.data();
    row_bytes = uint32_t(picture.width) * 3;
  }
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.depth = 8;
  rgb.pixels = const_cast<uint8_t*>(rows);  // only read
  rgb.rowBytes = row_bytes;
  if (avifResult converted = avifImageRGBToYUV(image.get(), &rgb);
      converted != AVIF_RESULT_OK) {
    return Fail(AvifError("converting to YUV", converted));
  }

  std::unique_ptr<avifEncoder, EncoderFree> encoder(avifEncoderCreate());
  if (!encoder) return Fail("AVIF: out of memory");
  encoder->codecChoice = *codec;
  encoder->speed =
      std::clamp(tuning.speed, AVIF_SPEED_SLOWEST, AVIF_SPEED_FASTEST);
  encoder->maxThreads = std::max(tuning.threads, 1);
  const int quantizer = lossless ? AVIF_QUANTIZER_LOSSLESS : Quantizer(quality);
  encoder->minQuantizer = encoder->maxQuantizer = quantizer;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha =
      AVIF_QUANTIZER_LOSSLESS;

  avifRWData output = AVIF_DATA_EMPTY;
  avifResult written = avifEncoderWrite(encoder.get(), image.get(), &output);
  if (written != AVIF_RESULT_OK) {
    avifRWDataFree(&output);
    return Fail(AvifError("encoding", written));
  }
  std::string bytes(reinterpret_cast<const char*>(output.data), output.size);
  avifRWDataFree(&output);
  return bytes;
}

}  // namespace brevalo::basic::avif
