/*
 * Reads an animated WebP into frames of full canvas size and writes such frames back as one file.
 * Both public decoders go through DecodeFrames, which takes size, frame count and profile from a
 * demuxer and then the pixels from libwebp's animation decoder. Encoding passes each frame to the
 * animation encoder and adds the ICC profile to the finished file. Frames here carry a delay while
 * libwebp works with running timestamps, so each direction converts between the two.
 */
#include "backend/codecs/webp/webp_anim.h"

#include <fmt/format.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "backend/picture/icc.h"

namespace brevalo::basic::webp {
namespace {

using image::Animation;
using image::AnimationFrame;
using image::Picture;
using image::PixelLayout;

// Only a view: the bytes stay with their owner, so the result must never go to WebPDataClear.
WebPData DataOf(std::string_view bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

bool IsAnimatedWebP(std::string_view data) {
  WebPBitstreamFeatures features{};
  // The cheap signature test runs first. has_animation is read only after the header has been
  // parsed, so damaged data counts as not animated.
  return LooksLikeWebP(data) &&
         WebPGetFeatures(reinterpret_cast<const uint8_t*>(data.data()),
                         data.size(), &features) == VP8_STATUS_OK &&
         features.has_animation;
}

namespace {

// The first `limit` frames.
Result<Animation> DecodeFrames(std::string_view data, uint64_t max_bytes,
                               uint32_t limit) {
  const WebPData bytes = DataOf(data);
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&bytes),
                                                             WebPDemuxDelete);
  if (!demux) return Fail("WebP: not a WebP file or damaged data");
  const uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  // UINT32_MAX leaves the file's own count, and 1 keeps a single frame. The size check below gets
  // this reduced number, so reading the first frame of a long animation is not judged by all its
  // frames.
  const uint32_t count =
      std::min(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT), limit);
  if (width == 0 || height == 0 || count == 0) {
    return Fail("WebP: the animation has no frames");
  }
  // Must come before the decoder is created, since that allocates memory for the canvas.
  if (auto st =
          image::CheckAnimationSize("WebP", width, height, count, max_bytes);
      !st) {
    return Fail(st.error());
  }
  std::string icc;
  WebPChunkIterator chunk;
  // Chunk numbers start at 1. The bytes belong to the demuxer, so they are copied before the
  // iterator is released and the demuxer is reset. A profile that does not fit RGB is dropped
  // without an error.
  if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    icc.assign(reinterpret_cast<const char*>(chunk.chunk.bytes),
               chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    if (!image::IccProfileFits(icc, 3)) icc.clear();
  }
  demux.reset();

  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    return Fail("WebP: the decoder cannot start");
  }
  options.color_mode = MODE_RGBA;  // straight alpha
  options.use_threads = 0;
  // The decoder reads the file's bytes again from the start and does not depend on the demuxer. It
  // refers to the caller's data, which must stay alive through the loop below.
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&bytes, &options), WebPAnimDecoderDelete);
  if (!decoder) return Fail("WebP: not a WebP file or damaged data");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    return Fail("WebP: damaged animation");
  }
  Animation out;
  out.width = int(info.canvas_width);
  out.height = int(info.canvas_height);
  out.loop_count = int(info.loop_count);
  // libwebp reports when each frame ends, counted from the start of the animation, so a delay is
  // the difference from the frame before: ends at 100 and 250 ms give delays of 100 and 150.
  int previous = 0;
  // Stops at the limit even if the file has more frames. A damaged frame fails the whole call; the
  // frames before it are not returned.
  while (out.frames.size() < count &&
         WebPAnimDecoderHasMoreFrames(decoder.get())) {
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
      return Fail(fmt::format("WebP: frame {} is damaged or cut short",
                              out.frames.size() + 1));
    }
    AnimationFrame frame;
    Picture& p = frame.picture;
    p.width = out.width;
    p.height = out.height;
    p.layout = PixelLayout::kRGBA;
    // The buffer is the decoder's own and is overwritten by the next call, hence the copy. It
    // holds the whole canvas with earlier frames already blended in, so each frame can be shown by
    // itself.
    p.pixels.assign(pixels, pixels + size_t(p.width) * p.height * 4);
    p.icc_profile = icc;
    frame.delay_ms = std::max(timestamp - previous, 0);
    previous = timestamp;
    out.frames.push_back(std::move(frame));
  }
  if (out.frames.empty()) return Fail("WebP: the animation has no frames");
  return out;
}

}  // namespace

Result<Animation> DecodeWebPAnimation(std::string_view data,
                                      uint64_t max_bytes) {
  return DecodeFrames(data, max_bytes, UINT32_MAX);
}

Result<Picture> DecodeWebPFirstFrame(std::string_view data,
                                     uint64_t max_bytes) {
  auto first = DecodeFrames(data, max_bytes, 1);
  if (!first) return Fail(first.error());
  // front() exists, because DecodeFrames fails rather than return an empty list. The pixels are
  // moved out, not copied.
  return std::move(first->frames.front().picture);
}

Result<std::string> EncodeWebpAnimation(const Animation& animation,
                                        int64_t quality, bool lossless,
                                        const WebpSettings& settings) {
  // The profile is taken from the first frame at the end, so there must be one.
  if (animation.frames.empty()) {
    return Fail("WebP: an animation without frames");
  }
  if (animation.width <= 0 || animation.height <= 0) {
    return Fail("WebP: cannot encode an empty picture");
  }
  if (animation.width > WEBP_MAX_DIMENSION ||
      animation.height > WEBP_MAX_DIMENSION) {
    return Fail(image::TooLarge(fmt::format(
        "WebP: picture too large: {}x{}; the format allows at most {} pixels "
        "in either direction",
        animation.width, animation.height, WEBP_MAX_DIMENSION)));
  }
  const int method = std::clamp(settings.method, 0, 6);
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) {
    return Fail("WebP: encoding failed (configuration)");
  }
  // The format stores the count in 16 bits, and 0 means to repeat forever; a negative count
  // becomes 0 too.
  options.anim_params.loop_count = std::clamp(animation.loop_count, 0, 65535);
  // The slower efforts also try every way to cut a frame and, lossy, each
  // frame lossless too ("mixed"): on photographic frames neither saves a
  // byte at the default effort (W8, bench/README.md), and mixed costs a
  // twentieth more time.
  options.minimize_size = method >= 5;
  options.allow_mixed = !lossless && method >= 5;
  // A key frame (a whole frame without blending) every few frames, as
  // gif2webp places them: on moving pictures they cost fewer bytes than
  // long chains of blended frames.
  options.kmin = lossless ? 9 : 3;
  // libwebp wants kmin below kmax and at least kmax / 2 + 1. That is 3 for 5 and 9 for 17, so both
  // minimums sit exactly on this bound and must move along with kmax.
  options.kmax = lossless ? 17 : 5;
  std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
      WebPAnimEncoderNew(animation.width, animation.height, &options),
      WebPAnimEncoderDelete);
  if (!encoder) return Fail("WebP: encoding failed (out of memory)");

  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    return Fail("WebP: encoding failed (configuration)");
  }
  if (lossless) {
    // The same mapping as in EncodeWebpLossless, so method 4 gives preset 6. One config serves all
    // the frames.
    if (!WebPConfigLosslessPreset(&config, (method * 9 + 3) / 6)) {
      return Fail("WebP: encoding failed (configuration)");
    }
  } else {
    config.quality = float(std::clamp<int64_t>(quality, 0, 100));
    config.method = method;
    config.use_sharp_yuv = settings.sharp_yuv;
    config.alpha_quality = std::clamp(settings.alpha_quality, 0, 100);
  }
  int timestamp = 0;
  for (size_t i = 0; i < animation.frames.size(); ++i) {
    const Picture& p = animation.frames[i].picture;
    // Frames carry no offset, so each must cover the canvas exactly. The buffer length is checked
    // as well, because the import reads by stride and height alone.
    if (p.width != animation.width || p.height != animation.height ||
        p.pixels.size() != p.stride() * size_t(p.height)) {
      return Fail("WebP: a frame does not match the canvas");
    }
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) return Fail("WebP: encoding failed");
    // The animation encoder compares frames as ARGB. A YUV import would have to be converted back,
    // with some loss.
    pic.use_argb = 1;
    pic.width = p.width;
    pic.height = p.height;
    int imported = 0;
    if (p.layout == PixelLayout::kRGBA) {
      imported = WebPPictureImportRGBA(&pic, p.pixels.data(), int(p.stride()));
    } else if (p.layout == PixelLayout::kRGB) {
      imported = WebPPictureImportRGB(&pic, p.pixels.data(), int(p.stride()));
    } else {
      // The expanded copy may go out of scope after the import, which puts the samples into memory
      // owned by pic.
      std::vector<uint8_t> rgb(p.pixels.size() * 3);
      for (size_t k = 0; k < p.pixels.size(); ++k) {
        rgb[k * 3] = rgb[k * 3 + 1] = rgb[k * 3 + 2] = p.pixels[k];
      }
      imported = WebPPictureImportRGB(&pic, rgb.data(), p.width * 3);
    }
    // timestamp is the moment at which this frame starts. The encoder keeps what it needs of the
    // frame, so pic is freed right after, whether or not it was added.
    const bool added =
        imported && WebPAnimEncoderAdd(encoder.get(), &pic, timestamp, &config);
    WebPPictureFree(&pic);
    if (!added) {
      return Fail(fmt::format("WebP: encoding frame {} failed: {}", i + 1,
                              WebPAnimEncoderGetError(encoder.get())));
    }
    // Moves on to the start of the next frame. A delay below 1 counts as 1 ms, so that no two
    // frames share a timestamp: delays of 0, 40 and 40 start at 0, 1 and 41, and the animation
    // ends at 81.
    timestamp += std::max(animation.frames[i].delay_ms, 1);
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  // The null frame marks the end and gives the last frame its duration; without it libwebp would
  // have to estimate that from the other frames. It must come before the assembly.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &assembled)) {
    return Fail(fmt::format("WebP: encoding failed: {}",
                            WebPAnimEncoderGetError(encoder.get())));
  }
  std::string out(reinterpret_cast<const char*>(assembled.bytes),
                  assembled.size);
  WebPDataClear(&assembled);
  // The file has room for one profile, so the first frame's stands for the whole animation and
  // those of later frames are not looked at.
  const std::string& icc = animation.frames.front().picture.icc_profile;
  if (!image::IccProfileFits(icc, 3)) return out;
  // The profile goes in through the mux, which keeps the frames as they are.
  const WebPData whole = DataOf(out);
  // The mux refers to the bytes of out without copying them, so out must stay unchanged until the
  // new file has been assembled.
  std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(
      WebPMuxCreate(&whole, /*copy_data=*/0), WebPMuxDelete);
  const WebPData profile = DataOf(icc);
  WebPData with;
  WebPDataInit(&with);
  // The null test comes first, as mux is used in the calls after it. Failing to add the profile
  // fails the whole encoding; the file without it is not returned.
  if (!mux ||
      WebPMuxSetChunk(mux.get(), "ICCP", &profile, /*copy_data=*/1) !=
          WEBP_MUX_OK ||
      WebPMuxAssemble(mux.get(), &with) != WEBP_MUX_OK) {
    return Fail("WebP: cannot add the colour profile");
  }
  std::string result(reinterpret_cast<const char*>(with.bytes), with.size);
  WebPDataClear(&with);
  return result;
}

}  // namespace brevalo::basic::webp
