/*
 * Writes JPEG XL codestreams with libjxl, either from pixels or by coding a JPEG's coefficients
 * again. Both ways run in the same order: basic information, frame settings, one frame, closed
 * input, then Drain, which collects the output. libjxl needs the header before the frame, so
 * EncodeJXL also sets its colours up front, while RecompressJPEG first looks up the size in the
 * JPEG itself. Each call owns its encoder, so calls share no state.
 */
#include "backend/codecs/jxl/jxl_write.h"

#include <fmt/format.h>
#include <jxl/encode.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "backend/picture/icc.h"

namespace brevalo::basic::jxl {
namespace {

using image::Picture;
using image::PixelLayout;

struct EncoderFree {
  void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};
using Encoder = std::unique_ptr<JxlEncoder, EncoderFree>;

// The casts matter where char is signed: 0xFF would otherwise compare as -1. JpegFrame relies on
// these bytes and starts after the first two.
bool LooksLikeJPEGStart(std::string_view bytes) {
  return bytes.size() >= 3 && uint8_t(bytes[0]) == 0xFF &&
         uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

Error Refused(std::string_view what) {
  return Error(fmt::format("JPEG XL: {}", what));
}

// The frame settings both entry points share.
Result<JxlEncoderFrameSettings*> FrameSettings(JxlEncoder* enc,
                                               const JxlSettings& settings) {
  // The settings belong to the encoder and are freed with it, so the pointer must not outlive enc.
  JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (frame == nullptr) return Fail(Refused("out of memory"));
  if (JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT,
                                       std::clamp(settings.effort, 1, 9)) !=
          JXL_ENC_SUCCESS ||
      JxlEncoderFrameSettingsSetOption(
          frame, JXL_ENC_FRAME_SETTING_DECODING_SPEED,
          std::clamp(settings.decoding_tier, 0, 4)) != JXL_ENC_SUCCESS) {
    return Fail(Refused("the encoder refused its settings"));
  }
  return frame;
}

// Runs the encoder to its end and returns the whole codestream.
Result<std::string> Drain(JxlEncoder* enc) {
  std::string out(64 * 1024, '\0');
  size_t used = 0;
  for (;;) {
    // Worked out afresh each round, as resize may move the text. A result of 200 KiB grows the
    // buffer from 64 to 128 to 256 KiB before the final cut.
    auto* next = reinterpret_cast<uint8_t*>(out.data() + used);
    size_t avail = out.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
    used = out.size() - avail;
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) {
      return Fail(Refused("encoding failed"));
    }
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
}

// The size and number of components in a JPEG's frame header, or false when
// it has none before its first scan.
bool JpegFrame(std::string_view jpeg, uint32_t& width, uint32_t& height,
               uint32_t& components) {
  auto byte = [&](size_t at) { return uint8_t(jpeg[at]); };
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (byte(at) != 0xFF) return false;
    const uint8_t marker = byte(at + 1);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // The length counts its own two bytes but not the marker's: 00 11 is 17, so the next marker is
    // 19 bytes on. Even a length of 0 moves on by 2, so the walk ends.
    const size_t length = size_t(byte(at + 2)) << 8 | byte(at + 3);
    // 0xC4, 0xC8 and 0xCC lie in the range of the frame markers but are not frame headers (0xC4
    // holds Huffman tables).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                       marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Marker, length, precision, height, width and component count take 10 bytes. Height bytes
      // 01 E0 give 480; a size of 0 is refused.
      if (length < 8 || at + 10 > jpeg.size()) return false;
      height = uint32_t(byte(at + 5)) << 8 | byte(at + 6);
      width = uint32_t(byte(at + 7)) << 8 | byte(at + 8);
      components = byte(at + 9);
      return width > 0 && height > 0;
    }
    // Coded data follows a scan header, and it cannot be walked by segment lengths.
    if (marker == 0xDA) return false;
    at += 2 + length;
  }
  return false;
}

}  // namespace

float DistanceOfQuality(int64_t quality) {
  const double q = double(std::clamp<int64_t>(quality, 0, 100));
  // Quality 75 gives 0.1 + 25 * 0.09 = 2.35; in the lower branch 20 gives 6.4 + 2.5^2 / 6.25 =
  // 7.4. Even 100 is lossy, at 0.1.
  if (q >= 30) return float(0.1 + (100 - q) * 0.09);
  return float(6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25);
}

Result<std::string> EncodeJXL(const Picture& picture, int64_t quality,
                              const JxlSettings& settings) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail(Refused("cannot encode an empty picture"));
  }
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail(Refused("the picture's pixel buffer does not match its size"));
  }
  Encoder enc(JxlEncoderCreate(nullptr));
  if (!enc) return Fail(Refused("out of memory"));

  const bool grey = picture.layout == PixelLayout::kGray;
  const bool alpha = picture.layout == PixelLayout::kRGBA;
  const uint32_t colours = grey ? 1 : 3;
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(picture.width);
  info.ysize = uint32_t(picture.height);
  info.bits_per_sample = 8;
  info.num_color_channels = colours;
  // Alpha is not a colour channel to libjxl but extra channel 0, described below; the pixels still
  // interleave all four.
  info.alpha_bits = alpha ? 8 : 0;
  info.num_extra_channels = alpha ? 1 : 0;
  // Lossless keeps the colours as stored; lossy codes them in XYB.
  info.uses_original_profile = settings.lossless ? JXL_TRUE : JXL_FALSE;
  if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS) {
    return Fail(Refused("the picture's size or layout was refused"));
  }
  if (alpha) {
    JxlExtraChannelInfo extra;
    JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &extra);
    extra.bits_per_sample = 8;
    if (JxlEncoderSetExtraChannelInfo(enc.get(), 0, &extra) !=
        JXL_ENC_SUCCESS) {
      return Fail(Refused("the alpha channel was refused"));
    }
  }
  const bool profiled = image::IccProfileFits(picture.icc_profile, colours);
  if (profiled) {
    if (JxlEncoderSetICCProfile(
            enc.get(),
            reinterpret_cast<const uint8_t*>(picture.icc_profile.data()),
            picture.icc_profile.size()) != JXL_ENC_SUCCESS) {
      return Fail(Refused("the colour profile was refused"));
    }
  } else {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, grey ? JXL_TRUE : JXL_FALSE);
    if (JxlEncoderSetColorEncoding(enc.get(), &srgb) != JXL_ENC_SUCCESS) {
      return Fail(Refused("the colour encoding was refused"));
    }
  }

  auto frame = FrameSettings(enc.get(), settings);
  if (!frame) return Fail(frame.error());
  if (settings.lossless) {
    // The quality plays no part here. libjxl takes a lossless frame only with
    // uses_original_profile, set above from the same flag.
    if (JxlEncoderSetFrameLossless(*frame, JXL_TRUE) != JXL_ENC_SUCCESS) {
      return Fail(Refused("lossless mode was refused"));
    }
  } else if (JxlEncoderSetFrameDistance(*frame, DistanceOfQuality(quality)) !=
             JXL_ENC_SUCCESS) {
    return Fail(Refused("the distance was refused"));
  }
  const JxlPixelFormat format{uint32_t(image::BytesPerPixel(picture.layout)),
                              JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(*frame, &format, picture.pixels.data(),
                              picture.pixels.size()) != JXL_ENC_SUCCESS) {
    return Fail(Refused("the picture was refused"));
  }
  // Closing before Drain lets libjxl mark the frame as the last one and end the codestream.
  JxlEncoderCloseInput(enc.get());
  return Drain(enc.get());
}

Result<std::string> RecompressJPEG(std::string_view jpeg, int orientation,
                                   const JxlSettings& settings) {
  uint32_t width = 0, height = 0, components = 0;
  if (!LooksLikeJPEGStart(jpeg) ||
      !JpegFrame(jpeg, width, height, components)) {
    return Fail(Refused("not a JPEG with a frame header"));
  }
  Encoder enc(JxlEncoderCreate(nullptr));
  if (!enc) return Fail(Refused("out of memory"));
  // The JPEG's own header, with the turn that shows it upright.
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  // The stored size, before the turn: a 4000x3000 JPEG with orientation 6 keeps xsize 4000, and
  // the decoder turns it.
  info.xsize = width;
  info.ysize = height;
  info.bits_per_sample = 8;
  info.num_color_channels = components == 1 ? 1 : 3;
  // The coefficients are in the JPEG's own colours, which libjxl cannot convert to XYB without
  // loss.
  info.uses_original_profile = JXL_TRUE;
  info.orientation = JxlOrientation(std::clamp(orientation, 1, 8));
  if (JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS) {
    return Fail(Refused("the JPEG's size or layout was refused"));
  }
  // A bare codestream: no reconstruction box, no metadata boxes.
  if (JxlEncoderStoreJPEGMetadata(enc.get(), JXL_FALSE) != JXL_ENC_SUCCESS) {
    return Fail(Refused("the encoder refused its settings"));
  }
  auto frame = FrameSettings(enc.get(), settings);
  if (!frame) return Fail(frame.error());
  // No colour encoding was set, so libjxl takes the colours from the JPEG's own profile.
  if (JxlEncoderAddJPEGFrame(*frame,
                             reinterpret_cast<const uint8_t*>(jpeg.data()),
                             jpeg.size()) != JXL_ENC_SUCCESS) {
    return Fail(Refused("the JPEG cannot be recompressed"));
  }
  JxlEncoderCloseInput(enc.get());
  return Drain(enc.get());
}

}  // namespace brevalo::basic::jxl
