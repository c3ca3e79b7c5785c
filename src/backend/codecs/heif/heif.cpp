#include "backend/codecs/heif/heif.h"

#include <fmt/format.h>
#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "backend/codecs/heif/heif_ptr.h"
#include "backend/codecs/meta/stored_blocks.h"
#include "backend/picture/orientation.h"

namespace brevalo::basic::heif {
namespace {

using image::Picture;
using image::PixelLayout;

Error HeifError(std::string_view what, const heif_error& error) {
  std::string_view message = error.message != nullptr ? error.message : "";
  // Some of libheif's texts end in a line break.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == ' ')) {
    message.remove_suffix(1);
  }
  if (message.empty()) message = "unknown failure";
  return Error(fmt::format("HEIF: {}: {}", what, message));
}

// What a coded frame may exceed the stored picture by on either side: HEVC
// and AV1 code whole blocks of up to 64x64 (128x128 for AV1 superblocks).
constexpr int kCodedPadding = 128;

// The parsed container and its primary image, checked against the limit.
struct Opened {
  ContextPtr context;
  HandlePtr primary;
  int width = 0;
  int height = 0;
  bool alpha = false;
};

Result<Opened> Open(std::string_view data, uint64_t max_bytes) {
  if (data.empty()) return Fail("HEIF: the file is empty");
  if (!LooksLikeHEIF(data)) return Fail("HEIF: not a HEIF file");
  Opened opened;
  opened.context.reset(heif_context_alloc());
  if (!opened.context) return Fail("HEIF: out of memory");
  // The caller keeps `data` alive for as long as the context lives.
  heif_error read = heif_context_read_from_memory_without_copy(
      opened.context.get(), data.data(), data.size(), nullptr);
  if (read.code != heif_error_Ok) return Fail(HeifError("reading", read));
  heif_image_handle* primary = nullptr;
  heif_error found =
      heif_context_get_primary_image_handle(opened.context.get(), &primary);
  if (found.code != heif_error_Ok || primary == nullptr) {
    return Fail(HeifError("no primary image", found));
  }
  opened.primary.reset(primary);
  // The size after rotation; the pixel count is the same either way.
  opened.width = heif_image_handle_get_width(primary);
  opened.height = heif_image_handle_get_height(primary);
  opened.alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  if (opened.width <= 0 || opened.height <= 0) {
    return Fail("HEIF: the primary image has no size");
  }
  // Decoding makes the picture at its stored size first ('ispe', before
  // cropping and rotation), so that size counts against the limit too.
  const int stored_width =
      std::max(heif_image_handle_get_ispe_width(primary), opened.width);
  const int stored_height =
      std::max(heif_image_handle_get_ispe_height(primary), opened.height);
  const uint64_t bytes = uint64_t(stored_width) * uint64_t(stored_height) *
                         uint64_t(opened.alpha ? 4 : 3);
  if (bytes > max_bytes) {
    return Fail(image::TooLarge(fmt::format(
        "HEIF: the picture is too large ({}x{} pixels, {} bytes decoded, "
        "limit {})",
        stored_width, stored_height, bytes, max_bytes)));
  }
  // libheif sizes what it decodes (a grid's or an overlay's canvas, a coded
  // frame) from other boxes than the one checked above, and allocates it
  // before reading any image data: a damaged file can ask for gigabytes.
  // Its own limit, one bound for either side, is set to the stored size
  // with room for coding blocks (coded frames are padded to them).
  const int side = std::max(stored_width, stored_height);
  heif_context_set_maximum_image_size_limit(
      opened.context.get(), (side + kCodedPadding) / 64 * 64 + kCodedPadding);
  return opened;
}

std::string ReadProfile(const heif_image_handle* handle) {
  const heif_color_profile_type type =
      heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof &&
      type != heif_color_profile_type_rICC) {
    return {};
  }
  std::string profile(heif_image_handle_get_raw_color_profile_size(handle),
                      '\0');
  if (profile.empty()) return {};
  heif_error read =
      heif_image_handle_get_raw_color_profile(handle, profile.data());
  if (read.code != heif_error_Ok) return {};
  return profile;
}

uint32_t U32(std::string_view s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// The orientation the EXIF item gives, 1 without one.
int ExifOrientation(std::string_view data) {
  auto stored = meta::ReadHeifItems(data);
  if (!stored || stored->exif.empty()) return 1;
  return meta::OrientationOf(stored->exif);
}

}  // namespace

bool HasTransform(std::string_view bytes) {
  // The top-level boxes up to 'meta'; its properties are searched for the
  // two box types (size, then type).
  size_t pos = 0;
  while (pos + 8 <= bytes.size()) {
    uint64_t size = U32(bytes.substr(pos));
    const std::string_view type = bytes.substr(pos + 4, 4);
    if (size == 0) size = bytes.size() - pos;
    if (size < 8 || size > bytes.size() - pos) return false;
    if (type == "meta") {
      const std::string_view meta = bytes.substr(pos, size_t(size));
      for (std::string_view property : {"irot", "imir"}) {
        for (size_t at = meta.find(property); at != std::string_view::npos;
             at = meta.find(property, at + 1)) {
          if (at >= 4 && U32(meta.substr(at - 4)) >= 8) return true;
        }
      }
      return false;
    }
    pos += size_t(size);
  }
  return false;
}

bool LooksLikeHEIF(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
  static constexpr std::array<std::string_view, 10> kBrands = {
      "heic", "heix", "heim", "heis", "hevc",
      "hevx", "mif1", "msf1", "avif", "avis"};
  const std::string_view major = bytes.substr(8, 4);
  for (std::string_view brand : kBrands) {
    if (major == brand) return true;
  }
  return false;
}

bool IsAVIFBrand(std::string_view bytes) {
  return bytes.size() >= 12 &&
         (bytes.substr(8, 4) == "avif" || bytes.substr(8, 4) == "avis");
}

Status CheckHEIFHeader(std::string_view data, uint64_t max_bytes) {
  auto opened = Open(data, max_bytes);
  if (!opened) return std::unexpected(opened.error());
  return {};
}

Result<Picture> DecodeHEIF(std::string_view data, uint64_t max_bytes) {
  auto opened = Open(data, max_bytes);
  if (!opened) return std::unexpected(opened.error());

  DecodingOptionsPtr options(heif_decoding_options_alloc());
  if (!options) return Fail("HEIF: out of memory");
  options->ignore_transformations = 0;  // rotation and mirror applied

  const PixelLayout layout =
      opened->alpha ? PixelLayout::kRGBA : PixelLayout::kRGB;
  heif_image* raw = nullptr;
  heif_error decoded =
      heif_decode_image(opened->primary.get(), &raw, heif_colorspace_RGB,
                        opened->alpha ? heif_chroma_interleaved_RGBA
                                      : heif_chroma_interleaved_RGB,
                        options.get());
  ImagePtr decoded_image(raw);
  if (decoded.code != heif_error_Ok || raw == nullptr) {
    return Fail(HeifError("decoding", decoded));
  }

  const int width = heif_image_get_width(raw, heif_channel_interleaved);
  const int height = heif_image_get_height(raw, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(raw, heif_channel_interleaved, &stride);
  if (plane == nullptr || width <= 0 || height <= 0 ||
      heif_image_get_bits_per_pixel_range(raw, heif_channel_interleaved) != 8) {
    return Fail("HEIF: the decoder gave no 8-bit picture");
  }
  // Rotation may swap the sides but never changes the pixel count checked.
  if (uint64_t(width) * uint64_t(height) !=
      uint64_t(opened->width) * uint64_t(opened->height)) {
    return Fail("HEIF: the decoded picture does not match its header");
  }

  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.layout = layout;
  picture.pixels.resize(picture.stride() * size_t(height));
  for (int y = 0; y < height; ++y) {
    std::memcpy(picture.row(y), plane + size_t(y) * size_t(stride),
                picture.stride());
  }
  picture.icc_profile = ReadProfile(opened->primary.get());
  if (!HasTransform(data)) {
    return image::Orient(std::move(picture), ExifOrientation(data));
  }
  return picture;
}

}  // namespace brevalo::basic::heif
