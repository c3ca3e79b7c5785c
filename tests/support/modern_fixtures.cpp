/*
 * Encodes in-memory pictures to HEIF, AVIF and JPEG XL byte strings through the C interfaces of
 * libheif and libjxl, and builds the orientation data that goes with them. Orientation is written
 * as metadata while the pixels are encoded as given, so a test that wants an upright result first
 * passes its picture through StoredFor. Encoder objects are released by hand, so each early return
 * has to free what exists by then.
 */
#include "support/modern_fixtures.h"

#include <gtest/gtest.h>
#include <jxl/encode.h>
#include <libheif/heif.h>

#include <cstring>
#include <vector>

#include "backend/picture/orientation.h"

namespace brevalo::testing {

using image::Picture;
using image::PixelLayout;

// A reader that applies `orientation` must get `upright` back, so the inverse is applied here: for
// 6 the pixels are turned by 8, and the reader's 6 cancels that.
image::Picture StoredFor(const Picture& upright, int orientation) {
  // 6 and 8 undo each other; every other orientation is its own inverse.
  const int inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
  return image::Orient(upright, inverse);
}

std::string ExifWithOrientation(int orientation) {
  // "II", 42, IFD0 at 8; one entry: tag 0x0112, SHORT, count 1, value; no
  // next directory.
  std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
  tiff.push_back(char(orientation));
  // Three of the zeros fill up the entry's four-byte value field and four are the next-directory
  // offset, giving 26 bytes in total.
  tiff.append(std::string(7, '\0'));
  return tiff;
}

std::string MakeHeif(const Picture& picture, HeifCodec codec, int orientation,
                     std::string_view exif) {
  const bool alpha = picture.layout == PixelLayout::kRGBA;
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_error e = heif_context_get_encoder_for_format(
      context,
      codec == HeifCodec::kHevc ? heif_compression_HEVC : heif_compression_AV1,
      &encoder);
  if (e.code != heif_error_Ok) {
    // ADD_FAILURE marks the test as failed without leaving the function, which an ASSERT could not
    // do here because the function returns a value.
    ADD_FAILURE() << "no HEIF encoder: " << e.message;
    heif_context_free(context);
    return "";
  }
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(
      picture.width, picture.height, heif_colorspace_RGB,
      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
      &image);
  heif_image_add_plane(image, heif_channel_interleaved, picture.width,
                       picture.height, 8);
  int stride = 0;
  uint8_t* plane =
      heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // libheif chooses the plane's stride and may pad its rows, so the copy goes row by row instead
  // of in one block.
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(plane + size_t(y) * stride, picture.row(y), picture.stride());
  }
  if (!picture.icc_profile.empty()) {
    heif_image_set_raw_color_profile(image, "prof", picture.icc_profile.data(),
                                     picture.icc_profile.size());
  }
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = heif_orientation(orientation);
  heif_image_handle* handle = nullptr;
  e = heif_context_encode_image(context, image, encoder, options, &handle);
  // These are released before the result is looked at, so the success and failure paths share the
  // cleanup.
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  std::string bytes;
  if (e.code != heif_error_Ok) {
    ADD_FAILURE() << "HEIF encoding: " << e.message;
  } else {
    // The EXIF item is attached to an encoded image, so this needs the handle from a successful
    // encode and must come before the context is written out.
    if (!exif.empty()) {
      heif_context_add_exif_metadata(context, handle, exif.data(),
                                     int(exif.size()));
    }
    heif_image_handle_release(handle);
    heif_writer writer{};
    writer.writer_api_version = 1;
    // The lambda captures nothing so that it converts to a C function pointer; the target string
    // arrives through `out`, the last argument of heif_context_write.
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
      static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                             size);
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    heif_context_write(context, &writer, &bytes);
  }
  heif_context_free(context);
  return bytes;
}

std::string MakeJxl(const Picture& picture, int orientation, bool p3) {
  const bool grey = picture.layout == PixelLayout::kGray;
  const bool alpha = picture.layout == PixelLayout::kRGBA;
  JxlEncoder* encoder = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = uint32_t(picture.width);
  info.ysize = uint32_t(picture.height);
  info.bits_per_sample = 8;
  info.num_color_channels = grey ? 1 : 3;
  info.alpha_bits = alpha ? 8 : 0;
  // JPEG XL counts alpha as an extra channel, not a colour one: kRGBA gives 3 colour channels plus
  // 1 extra, matching the 4 interleaved samples per pixel declared in `format`.
  info.num_extra_channels = alpha ? 1 : 0;
  // Lossless coding requires the original colour profile to be kept instead of a conversion to the
  // codec's internal colour space.
  info.uses_original_profile = JXL_TRUE;
  info.orientation = JxlOrientation(orientation);
  std::string bytes;
  if (JxlEncoderSetBasicInfo(encoder, &info) != JXL_ENC_SUCCESS) {
    ADD_FAILURE() << "JxlEncoderSetBasicInfo";
    JxlEncoderDestroy(encoder);
    return bytes;
  }
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, grey ? JXL_TRUE : JXL_FALSE);
  // Just the primaries change; the white point and transfer curve stay those of sRGB, and the
  // samples are not converted.
  if (p3) colour.primaries = JXL_PRIMARIES_P3;
  JxlEncoderSetColorEncoding(encoder, &colour);
  JxlEncoderFrameSettings* settings =
      JxlEncoderFrameSettingsCreate(encoder, nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  const JxlPixelFormat format{uint32_t(image::BytesPerPixel(picture.layout)),
                              JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(settings, &format, picture.pixels.data(),
                              picture.pixels.size()) != JXL_ENC_SUCCESS) {
    ADD_FAILURE() << "JxlEncoderAddImageFrame";
    JxlEncoderDestroy(encoder);
    return bytes;
  }
  // Tells the encoder that no more frames follow, which it must know to finish the codestream.
  JxlEncoderCloseInput(encoder);
  std::vector<uint8_t> out(4096);
  size_t used = 0;
  for (;;) {
    // Recomputed on each pass because the resize below may move the buffer; `used` carries the
    // position across, so after 4096 full bytes the next pass goes on in a buffer of 8192.
    uint8_t* next = out.data() + used;
    size_t avail = out.size() - used;
    JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &avail);
    used = size_t(next - out.data());
    if (status == JXL_ENC_NEED_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    if (status != JXL_ENC_SUCCESS) ADD_FAILURE() << "JxlEncoderProcessOutput";
    break;
  }
  JxlEncoderDestroy(encoder);
  bytes.assign(reinterpret_cast<const char*>(out.data()), used);
  return bytes;
}

}  // namespace brevalo::testing
