/*
 * Turns pictures into AVIF bytes and AVIF bytes back into RGBA frames, with libavif doing the
 * coding. Both encoders take the same path: MakeImage checks a picture and converts it to YUV,
 * SetExtras attaches the metadata, MakeEncoder sets up codec and quantizers, and Taken hands the
 * output over as a string. A still goes through one write call; a sequence adds its frames to one
 * encoder and finishes it once. Both readers start from Parsed, whose decoder reads straight from
 * the caller's bytes. The functions share no state, and unique_ptr owners release libavif's
 * objects on early returns.
 */
#include "backend/codecs/avif/avif.h"

#include <avif/avif.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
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

// AUTO doubles as the mark for a name that matched nothing, so an unknown name and a codec this
// libavif cannot encode with end in the same error. avifCodecName gives null for a codec that is
// absent or can only decode.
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

// Maps quality linearly onto the reversed quantizer scale; adding 50 before the division by 100
// rounds to the nearest step. Quality 80 gives (20 * 63 + 50) / 100 = 13, 100 gives 0 and 0 gives
// 63; 74 and 75 both give 16.
int Quantizer(int64_t quality) {
  return int((100 - std::clamp<int64_t>(quality, 0, 100)) *
                 AVIF_QUANTIZER_WORST_QUALITY +
             50) /
         100;
}

namespace {

using ImagePtr = std::unique_ptr<avifImage, ImageFree>;
using EncoderPtr = std::unique_ptr<avifEncoder, EncoderFree>;

// The picture as libavif's YUV image, its colours signalled.
Result<ImagePtr> MakeImage(const Picture& picture, bool lossless,
                           const Tuning& tuning) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("AVIF: cannot encode an empty picture");
  }
  // The conversion below reads height rows of stride bytes through a raw pointer, so a shorter
  // buffer would be read past its end.
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("AVIF: the picture's pixel buffer does not match its size");
  }
  const bool alpha = picture.layout == PixelLayout::kRGBA;
  const uint32_t depth = lossless             ? 8
                         : tuning.depth <= 9  ? 8
                         : tuning.depth <= 11 ? 10
                                              : 12;
  const bool full_chroma = lossless || !tuning.subsample_chroma;
  ImagePtr image(avifImageCreate(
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
  // A profile is embedded only when IccProfileFits accepts it for three channels, which is asked
  // of grey pictures too, since they are expanded to RGB below. Otherwise it is dropped and the
  // sRGB signalling stands in.
  if (image::IccProfileFits(picture.icc_profile, 3)) {
    avifImageSetProfileICC(
        image.get(),
        reinterpret_cast<const uint8_t*>(picture.icc_profile.data()),
        picture.icc_profile.size());
  } else {
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  }

  // libavif reads RGB or RGBA rows; grey is spread over three channels.
  std::vector<uint8_t> expanded;
  // rows points either into the picture or into expanded, so expanded has to live until the
  // conversion is done.
  const uint8_t* rows = picture.pixels.data();
  uint32_t row_bytes = uint32_t(picture.stride());
  if (picture.layout == PixelLayout::kGray) {
    expanded.resize(picture.pixels.size() * 3);
    // Pixel i lands at 3 * i, so grey values 10, 200 become 10, 10, 10, 200, 200, 200.
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      expanded[i * 3] = expanded[i * 3 + 1] = expanded[i * 3 + 2] =
          picture.pixels[i];
    }
    rows = expanded.data();
    row_bytes = uint32_t(picture.width) * 3;
  }
  avifRGBImage rgb;
  // The defaults take size and depth from the image. The depth is then set back to 8, because for
  // a 10- or 12-bit image libavif would read the source as two bytes per sample.
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = alpha ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.depth = 8;
  rgb.pixels = const_cast<uint8_t*>(rows);  // only read
  rgb.rowBytes = row_bytes;
  if (avifResult converted = avifImageRGBToYUV(image.get(), &rgb);
      converted != AVIF_RESULT_OK) {
    return Fail(AvifError("converting to YUV", converted));
  }
  return image;
}

// libavif puts the offset of the TIFF header before the EXIF item itself.
void SetExtras(avifImage* image, const Extras& extras) {
  if (!extras.exif.empty()) {
    avifImageSetMetadataExif(
        image, reinterpret_cast<const uint8_t*>(extras.exif.data()),
        extras.exif.size());
  }
  if (!extras.xmp.empty()) {
    avifImageSetMetadataXMP(image,
                            reinterpret_cast<const uint8_t*>(extras.xmp.data()),
                            extras.xmp.size());
  }
}

Result<EncoderPtr> MakeEncoder(int64_t quality, bool lossless,
                               const Tuning& tuning) {
  auto codec = CodecOf(tuning.codec);
  if (!codec) return std::unexpected(codec.error());
  EncoderPtr encoder(avifEncoderCreate());
  if (!encoder) return Fail("AVIF: out of memory");
  encoder->codecChoice = *codec;
  encoder->speed =
      std::clamp(tuning.speed, AVIF_SPEED_SLOWEST, AVIF_SPEED_FASTEST);
  encoder->maxThreads = std::max(tuning.threads, 1);
  const int quantizer = lossless ? AVIF_QUANTIZER_LOSSLESS : Quantizer(quality);
  // Equal minimum and maximum pin the quantizer, so the rate control has no room to move and
  // quality alone decides it. Alpha is coded at the lossless quantizer whatever the quality.
  encoder->minQuantizer = encoder->maxQuantizer = quantizer;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha =
      AVIF_QUANTIZER_LOSSLESS;
  return encoder;
}

// Copies the bytes before freeing libavif's buffer and leaves output empty, so it is to be called
// once, after a successful write.
std::string Taken(avifRWData& output) {
  std::string bytes(reinterpret_cast<const char*>(output.data), output.size);
  avifRWDataFree(&output);
  return bytes;
}

}  // namespace

Result<std::string> EncodeAVIF(const Picture& picture, int64_t quality,
                               bool lossless, const Tuning& tuning,
                               const Extras& extras) {
  auto image = MakeImage(picture, lossless, tuning);
  if (!image) return Fail(image.error());
  SetExtras(image->get(), extras);
  auto encoder = MakeEncoder(quality, lossless, tuning);
  if (!encoder) return Fail(encoder.error());
  avifRWData output = AVIF_DATA_EMPTY;
  avifResult written = avifEncoderWrite(encoder->get(), image->get(), &output);
  if (written != AVIF_RESULT_OK) {
    avifRWDataFree(&output);
    return Fail(AvifError("encoding", written));
  }
  return Taken(output);
}

Result<std::string> EncodeAVIFSequence(const image::Animation& animation,
                                       int64_t quality, bool lossless,
                                       const Tuning& tuning,
                                       const Extras& extras) {
  if (animation.frames.empty()) {
    return Fail("AVIF: an animation without frames");
  }
  // From speed 7 libavif drives libaom's real-time mode for a sequence,
  // whose rate control aborts the process on some small frames (an
  // assertion, "q <= rc->worst_quality", in libaom 3.6).
  Tuning sequence = tuning;
  sequence.speed = std::min(sequence.speed, kMaxSequenceSpeed);
  auto encoder = MakeEncoder(quality, lossless, sequence);
  if (!encoder) return Fail(encoder.error());
  // Durations in milliseconds.
  (*encoder)->timescale = 1000;
  for (size_t i = 0; i < animation.frames.size(); ++i) {
    const image::AnimationFrame& frame = animation.frames[i];
    auto image = MakeImage(frame.picture, lossless, sequence);
    if (!image) return Fail(image.error());
    if (i == 0) SetExtras(image->get(), extras);
    // A delay of 0 or below counts as 1 ms; without the floor a negative one would wrap to a huge
    // unsigned duration.
    if (avifResult added = avifEncoderAddImage(
            encoder->get(), image->get(), uint64_t(std::max(frame.delay_ms, 1)),
            AVIF_ADD_IMAGE_FLAG_NONE);
        added != AVIF_RESULT_OK) {
      return Fail(AvifError(fmt::format("encoding frame {}", i + 1), added));
    }
  }
  avifRWData output = AVIF_DATA_EMPTY;
  if (avifResult done = avifEncoderFinish(encoder->get(), &output);
      done != AVIF_RESULT_OK) {
    avifRWDataFree(&output);
    return Fail(AvifError("encoding", done));
  }
  return Taken(output);
}

namespace {

struct DecoderFree {
  void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

// The decoder keeps a pointer to data instead of a copy, so the caller's bytes must outlive it.
// After a successful parse the size and imageCount are known though no frame is decoded.
Result<std::unique_ptr<avifDecoder, DecoderFree>> Parsed(
    std::string_view data) {
  std::unique_ptr<avifDecoder, DecoderFree> decoder(avifDecoderCreate());
  if (!decoder) return Fail("AVIF: out of memory");
  decoder->maxThreads = 1;
  // No reader here returns EXIF or XMP, so both are skipped. With the strict checks off, files
  // that break only those finer rules are still read.
  decoder->ignoreExif = decoder->ignoreXMP = AVIF_TRUE;
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  if (avifResult r = avifDecoderSetIOMemory(
          decoder.get(), reinterpret_cast<const uint8_t*>(data.data()),
          data.size());
      r != AVIF_RESULT_OK) {
    return Fail(AvifError("reading", r));
  }
  if (avifResult r = avifDecoderParse(decoder.get()); r != AVIF_RESULT_OK) {
    return Fail(AvifError("reading", r));
  }
  return decoder;
}

}  // namespace

bool IsAnimatedAVIF(std::string_view data) {
  auto decoder = Parsed(data);
  return decoder && (*decoder)->imageCount > 1;
}

Result<image::Animation> DecodeAVIFAnimation(std::string_view data,
                                             uint64_t max_bytes) {
  auto parsed = Parsed(data);
  if (!parsed) return Fail(parsed.error());
  avifDecoder* decoder = parsed->get();
  image::Animation out;
  out.width = int(decoder->image->width);
  out.height = int(decoder->image->height);
  out.loop_count = 0;  // libavif 0.11 reads no repetition count
  if (auto st = image::CheckAnimationSize(
          "AVIF", decoder->image->width, decoder->image->height,
          uint64_t(std::max(decoder->imageCount, 1)), max_bytes);
      !st) {
    return Fail(st.error());
  }
  while (out.frames.size() < size_t(std::max(decoder->imageCount, 1))) {
    if (avifResult r = avifDecoderNextImage(decoder); r != AVIF_RESULT_OK) {
      // The stream may hold fewer frames than it announced: running out after at least one frame
      // ends the loop with what was decoded, and running out before the first is an error.
      if (r == AVIF_RESULT_NO_IMAGES_REMAINING && !out.frames.empty()) break;
      return Fail(AvifError(
          fmt::format("decoding frame {}", out.frames.size() + 1), r));
    }
    // Each frame's buffer is sized from the width and height found at parsing, while libavif
    // writes by the size of the decoded image; a larger one would overrun the buffer.
    if (int(decoder->image->width) != out.width ||
        int(decoder->image->height) != out.height) {
      return Fail("AVIF: a frame differs in size from the first");
    }
    image::AnimationFrame frame;
    Picture& p = frame.picture;
    p.width = out.width;
    p.height = out.height;
    p.layout = PixelLayout::kRGBA;
    p.pixels.resize(size_t(p.width) * size_t(p.height) * 4);
    avifRGBImage rgb;
    // decoder->image belongs to the decoder and is overwritten by the next frame, so its pixels
    // are converted into p here. Depth 8 scales 10- and 12-bit samples down.
    avifRGBImageSetDefaults(&rgb, decoder->image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = p.pixels.data();
    rgb.rowBytes = uint32_t(p.stride());
    if (avifResult r = avifImageYUVToRGB(decoder->image, &rgb);
        r != AVIF_RESULT_OK) {
      return Fail(AvifError("converting to RGB", r));
    }
    if (decoder->image->icc.size > 0) {
      p.icc_profile.assign(
          reinterpret_cast<const char*>(decoder->image->icc.data),
          decoder->image->icc.size);
      if (!image::IccProfileFits(p.icc_profile, 3)) p.icc_profile.clear();
    }
    // The duration is in seconds: 0.04 becomes 40 ms, and 1/30 rounds to 33.
    frame.delay_ms = int(std::lround(decoder->imageTiming.duration * 1000.0));
    out.frames.push_back(std::move(frame));
  }
  return out;
}

}  // namespace brevalo::basic::avif
