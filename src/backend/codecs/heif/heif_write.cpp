/*
 * Turns an in-memory picture into the bytes of a HEIF file. EncodeHEIF checks the input, sets up a
 * libheif encoder for the chosen coding, then has ImageOf copy the pixels into a libheif image.
 * That image gets its colour description and is encoded into a context, after which EXIF and XMP
 * are attached to the encoded picture. Only then is the context written out, with Append
 * collecting the output in a string. A failing step ends the call with an Error, and the owning
 * pointers release what was made until then.
 */
#include "backend/codecs/heif/heif_write.h"

#include <fmt/format.h>
#include <libheif/heif.h>

#include <algorithm>
#include <memory>

#include "backend/codecs/heif/heif_ptr.h"
#include "backend/picture/icc.h"

namespace brevalo::basic::heif {
namespace {

using image::Picture;
using image::PixelLayout;

Error HeifError(std::string_view what, const heif_error& error) {
  return Error(fmt::format("HEIF: {}: {}", what, error.message));
}

// libheif hands over the file through this callback, perhaps in several pieces, so each one is
// appended. `userdata` is the std::string that EncodeHEIF passes to heif_context_write, and the Ok
// code tells libheif to carry on.
heif_error Append(heif_context*, const void* data, size_t size,
                  void* userdata) {
  static_cast<std::string*>(userdata)->append(static_cast<const char*>(data),
                                              size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Copies the picture into a new interleaved image: 8-bit RGB(A), or 16-bit
// little-endian samples scaled to `depth` bits.
Result<heif_image*> ImageOf(const Picture& picture, int depth) {
  const bool alpha = picture.layout == PixelLayout::kRGBA;
  const heif_chroma chroma = depth > 8
                                 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                                          : heif_chroma_interleaved_RRGGBB_LE)
                                 : (alpha ? heif_chroma_interleaved_RGBA
                                          : heif_chroma_interleaved_RGB);
  heif_image* image = nullptr;
  heif_error made = heif_image_create(picture.width, picture.height,
                                      heif_colorspace_RGB, chroma, &image);
  if (made.code != heif_error_Ok) return Fail(HeifError("the picture", made));
  made = heif_image_add_plane(image, heif_channel_interleaved, picture.width,
                              picture.height, depth);
  if (made.code != heif_error_Ok) {
    // No owning pointer holds the image yet, so this path has to release it by hand.
    heif_image_release(image);
    return Fail(HeifError("the picture", made));
  }
  int stride = 0;
  uint8_t* plane =
      heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const int in_bpp = image::BytesPerPixel(picture.layout);
  const int out_channels = alpha ? 4 : 3;
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.row(y);
    // Each row starts from the stride libheif reports, which may be larger than the row's pixels
    // need, so `out` can't simply run on from the row before.
    uint8_t* out = plane + size_t(y) * size_t(stride);
    for (int x = 0; x < picture.width; ++x, in += in_bpp) {
      for (int c = 0; c < out_channels; ++c) {
        // Grey is spread over three channels.
        const uint8_t v = picture.layout == PixelLayout::kGray ? in[0] : in[c];
        if (depth > 8) {
          // The top bits repeated below, so 255 becomes the deepest white.
          const uint16_t wide = uint16_t(v << (depth - 8) | v >> (16 - depth));
          // Low byte first, as the _LE chroma formats require, whatever the byte order of the
          // machine.
          out[0] = uint8_t(wide & 0xFF);
          out[1] = uint8_t(wide >> 8);
          out += 2;
        } else {
          *out++ = v;
        }
      }
    }
  }
  return image;
}

}  // namespace

Result<std::string> EncodeHEIF(const Picture& picture, int64_t quality,
                               const HeifSettings& settings,
                               const HeifExtras& extras) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("HEIF: cannot encode an empty picture");
  }
  // ImageOf reads height rows of stride() bytes without further checks, so a shorter buffer would
  // be read past its end.
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("HEIF: the picture's pixel buffer does not match its size");
  }
  const bool hevc = settings.coding == Coding::kHevc;
  const heif_compression_format format =
      hevc ? heif_compression_HEVC : heif_compression_AV1;
  // Asked before anything is allocated, so the error can name the missing coding.
  if (!heif_have_encoder_for_format(format)) {
    return Fail(
        fmt::format("HEIF: libheif has no {} encoder", hevc ? "HEVC" : "AV1"));
  }
  ContextPtr context(heif_context_alloc());
  if (!context) return Fail("HEIF: out of memory");
  heif_encoder* raw_encoder = nullptr;
  if (heif_error got = heif_context_get_encoder_for_format(
          context.get(), format, &raw_encoder);
      got.code != heif_error_Ok) {
    return Fail(HeifError("no encoder", got));
  }
  EncoderPtr encoder(raw_encoder);

  const int depth = settings.lossless      ? 8
                    : settings.depth <= 9  ? 8
                    : settings.depth <= 11 ? 10
                                           : 12;
  // Lossless overrides subsample_chroma, since halving the chroma would already drop samples.
  const bool full_chroma = settings.lossless || !settings.subsample_chroma;
  auto set = [&](const char* name, const char* value) {
    return heif_encoder_set_parameter_string(encoder.get(), name, value);
  };
  // From here each setting is tried only if the one before was accepted, so `tuned` holds the
  // first refusal when it is checked below.
  heif_error tuned = set("chroma", full_chroma ? "444" : "420");
  // x265 keeps its own thread pool: limited to one thread it took three
  // times as long, even with a file per core (bench/README.md).
  if (tuned.code == heif_error_Ok && !hevc) {
    // The encoder's speed runs opposite to effort: effort 9 gives speed 0, the default 4 gives 5,
    // and values outside 0 to 9 are clamped first.
    tuned = heif_encoder_set_parameter_integer(
        encoder.get(), "speed", 9 - std::clamp(settings.effort, 0, 9));
    if (tuned.code == heif_error_Ok) {
      tuned = heif_encoder_set_parameter_integer(encoder.get(), "threads", 1);
    }
  }
  if (tuned.code == heif_error_Ok) {
    // Quality counts only for lossy coding. It is clamped while still 64 bits wide, so a huge
    // value becomes 100 instead of being cut to some other int.
    tuned = settings.lossless
                ? heif_encoder_set_lossless(encoder.get(), 1)
                : heif_encoder_set_lossy_quality(
                      encoder.get(), int(std::clamp<int64_t>(quality, 0, 100)));
  }
  if (tuned.code != heif_error_Ok) {
    return Fail(HeifError("the encoder refused its settings", tuned));
  }

  auto made = ImageOf(picture, depth);
  if (!made) return Fail(made.error());
  // Ownership passes to ImagePtr here, so the returns below need no release of their own.
  ImagePtr image(*made);
  // Colours as signalled: the source's profile when it has one, sRGB
  // otherwise; YUV from RGB by the BT.601 matrix at full range, or RGB
  // coded as is for lossless.
  NclxPtr nclx(heif_nclx_color_profile_alloc());
  if (!nclx) return Fail("HEIF: out of memory");
  nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
  nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
  nclx->matrix_coefficients = settings.lossless
                                  ? heif_matrix_coefficients_RGB_GBR
                                  : heif_matrix_coefficients_ITU_R_BT_601_6;
  nclx->full_range_flag = 1;
  heif_error coloured;
  // Three channels are asked for because ImageOf expands grey to RGB, so a profile made for grey
  // would not describe the coded samples.
  if (image::IccProfileFits(picture.icc_profile, 3)) {
    coloured = heif_image_set_raw_color_profile(image.get(), "prof",
                                                picture.icc_profile.data(),
                                                picture.icc_profile.size());
  } else {
    coloured = heif_image_set_nclx_color_profile(image.get(), nclx.get());
  }
  if (coloured.code != heif_error_Ok) {
    return Fail(HeifError("the colour profile", coloured));
  }

  EncodingOptionsPtr options(heif_encoding_options_alloc());
  if (!options) return Fail("HEIF: out of memory");
  // The options only borrow `nclx`, which must stay alive until encoding is done. It is set even
  // when an ICC profile is attached, because it also carries the matrix and range for the coded
  // samples.
  options->output_nclx_profile = nclx.get();
  heif_image_handle* raw_handle = nullptr;
  if (heif_error encoded =
          heif_context_encode_image(context.get(), image.get(), encoder.get(),
                                    options.get(), &raw_handle);
      encoded.code != heif_error_Ok) {
    return Fail(HeifError("encoding", encoded));
  }
  HandlePtr handle(raw_handle);
  // Metadata is tied to the handle of the encoded picture, so it can be added only after encoding,
  // and must be added before the context is written.
  if (!extras.exif.empty()) {
    if (heif_error added = heif_context_add_exif_metadata(
            context.get(), handle.get(), extras.exif.data(),
            int(extras.exif.size()));
        added.code != heif_error_Ok) {
      return Fail(HeifError("the EXIF block", added));
    }
  }
  if (!extras.xmp.empty()) {
    if (heif_error added = heif_context_add_XMP_metadata(
            context.get(), handle.get(), extras.xmp.data(),
            int(extras.xmp.size()));
        added.code != heif_error_Ok) {
      return Fail(HeifError("the XMP block", added));
    }
  }

  std::string bytes;
  // The 1 is the version of libheif's writer interface; `&bytes` comes back to Append as its
  // userdata.
  heif_writer writer{1, Append};
  if (heif_error written = heif_context_write(context.get(), &writer, &bytes);
      written.code != heif_error_Ok) {
    return Fail(HeifError("writing", written));
  }
  return bytes;
}

}  // namespace brevalo::basic::heif
