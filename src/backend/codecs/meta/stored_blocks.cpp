/*
 * Pulls the EXIF and XMP blocks out of HEIF and JPEG XL containers without decoding any picture.
 * The HEIF reader walks the metadata items of the primary image, while the JPEG XL reader pumps
 * decoder events and collects boxes in a growing buffer. Both pass the raw EXIF payload through
 * one function that finds where the TIFF stream starts, and return XMP unchanged. The functions
 * share no state; each library object belongs to one call and is released by its deleter on every
 * return path.
 */
#include "backend/codecs/meta/stored_blocks.h"

#include <jxl/decode.h>
#include <libheif/heif.h>

#include <memory>
#include <vector>

#include "backend/codecs/jpeg/exif.h"

namespace brevalo::basic::meta {
namespace {

// A metadata block larger than this is not a picture's: it is left out.
constexpr size_t kMaxBlock = size_t(16) << 20;

// The explicit length 12 is needed because the literal begins with NUL bytes: built from a plain C
// string, the view would be empty and every file would match.
constexpr std::string_view kJxlContainer{"\0\0\0\x0cJXL \r\n\x87\n", 12};

// The length 4 keeps the NUL inside each signature; as a C string "II*\0" would be cut to three
// characters. II marks little-endian, MM big-endian.
bool IsTiffHeader(std::string_view s) {
  return s.starts_with(std::string_view("II*\0", 4)) ||
         s.starts_with(std::string_view("MM\0*", 4));
}

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct DecoderFree {
  void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};

// The payload of one metadata item of the handle, or "" when it is too
// large or cannot be read.
std::string ItemPayload(const heif_image_handle* handle, heif_item_id id) {
  const size_t size = heif_image_handle_get_metadata_size(handle, id);
  // The limit is tested before the string is allocated, so a huge claimed size costs no memory.
  if (size == 0 || size > kMaxBlock) return {};
  std::string payload(size, '\0');
  if (heif_image_handle_get_metadata(handle, id, payload.data()).code !=
      heif_error_Ok) {
    return {};
  }
  return payload;
}

}  // namespace

// The result is a view into `payload`, so the caller must keep those bytes alive or copy them.
// Example: offset 6, "Exif\0\0", "II*\0..." gives the stream from byte 4 + 6 = 10.
std::string_view TiffOfExifPayload(std::string_view payload) {
  if (payload.size() >= 4) {
    const uint32_t offset = uint32_t(uint8_t(payload[0])) << 24 |
                            uint32_t(uint8_t(payload[1])) << 16 |
                            uint32_t(uint8_t(payload[2])) << 8 |
                            uint32_t(uint8_t(payload[3]));
    // Comparing with size - 4 keeps substr in range. A payload that is a bare TIFF has its "II*\0"
    // read as an offset of about 1.2 billion, fails here and is caught by the loop below.
    if (offset <= payload.size() - 4 &&
        IsTiffHeader(payload.substr(4 + offset))) {
      return payload.substr(4 + offset);
    }
  }
  // Some writers leave the offset 0 and start with JPEG's "Exif\0\0".
  for (std::string_view rest :
       {payload, payload.substr(std::min<size_t>(4, payload.size()))}) {
    if (rest.starts_with(std::string_view("Exif\0\0", 6)) &&
        IsTiffHeader(rest.substr(6))) {
      return rest.substr(6);
    }
    if (IsTiffHeader(rest)) return rest;
  }
  return {};
}

int OrientationOf(std::string_view tiff) {
  // The length 6 keeps both NULs of the header, which puts the stream in the form a JPEG APP1
  // segment has.
  std::string app1("Exif\0\0", 6);
  app1.append(tiff);
  return jpeg::ExifOrientation(app1);
}

Result<StoredBlocks> ReadHeifItems(std::string_view file) {
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) return Fail("metadata: out of memory");
  // The context refers to the caller's bytes instead of copying them, so `file` must outlive it;
  // it does, as the context ends with this call.
  if (heif_context_read_from_memory_without_copy(context.get(), file.data(),
                                                 file.size(), nullptr)
          .code != heif_error_Ok) {
    return Fail("metadata: damaged HEIF container");
  }
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw).code !=
          heif_error_Ok ||
      raw == nullptr) {
    return Fail("metadata: HEIF without a primary image");
  }
  std::unique_ptr<heif_image_handle, HandleFree> primary(raw);
  StoredBlocks out;
  const int count =
      heif_image_handle_get_number_of_metadata_blocks(primary.get(), nullptr);
  if (count <= 0) return out;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  const int listed = heif_image_handle_get_list_of_metadata_block_IDs(
      primary.get(), nullptr, ids.data(), count);
  // Only the `listed` entries were filled in, which may be fewer than `count`.
  for (int i = 0; i < listed; ++i) {
    const std::string_view type =
        heif_image_handle_get_metadata_type(primary.get(), ids[size_t(i)]);
    const char* content = heif_image_handle_get_metadata_content_type(
        primary.get(), ids[size_t(i)]);
    // An item whose payload holds no TIFF stream leaves `out.exif` empty, so a later "Exif" item
    // still gets its turn.
    if (type == "Exif" && out.exif.empty()) {
      const std::string payload = ItemPayload(primary.get(), ids[size_t(i)]);
      out.exif = std::string(TiffOfExifPayload(payload));
    } else if (type == "mime" && content != nullptr &&
               std::string_view(content) == "application/rdf+xml" &&
               out.xmp.empty()) {
      out.xmp = ItemPayload(primary.get(), ids[size_t(i)]);
    }
  }
  return out;
}

Result<StoredBlocks> ReadJxlBoxes(std::string_view file) {
  // A bare codestream has no boxes (and libjxl would decode it whole to
  // find its end).
  if (!file.starts_with(kJxlContainer)) return StoredBlocks{};
  std::unique_ptr<JxlDecoder, DecoderFree> decoder(JxlDecoderCreate(nullptr));
  if (!decoder) return Fail("metadata: out of memory");
  JxlDecoder* d = decoder.get();
  if (JxlDecoderSubscribeEvents(d, JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d, reinterpret_cast<const uint8_t*>(file.data()),
                         file.size()) != JXL_DEC_SUCCESS) {
    return Fail("metadata: cannot read the JPEG XL boxes");
  }
  // The whole file was handed over at once; closing the input lets the decoder tell the end of the
  // file from data still to come.
  JxlDecoderCloseInput(d);
  // Without Brotli in libjxl the compressed boxes stay out.
  (void)JxlDecoderSetDecompressBoxes(d, JXL_TRUE);

  StoredBlocks out;
  std::string* target = nullptr;  // the block being filled
  std::vector<uint8_t> buffer;
  // Ends the box being filled, if there is one. The decoder returns how many bytes of its buffer
  // stayed unused, and the rest is the payload.
  auto finish = [&] {
    if (target == nullptr) return;
    const size_t left = JxlDecoderReleaseBoxBuffer(d);
    target->assign(reinterpret_cast<const char*>(buffer.data()),
                   buffer.size() - left);
    target = nullptr;
  };
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(d);
    if (status == JXL_DEC_BOX) {
      // A new box means the previous one is complete. It must be stored before the emptiness tests
      // below, and before `buffer` is reused.
      finish();
      JxlBoxType type;
      // JXL_TRUE asks for the type inside a "brob" box, so a compressed "Exif" matches under the
      // same name.
      if (JxlDecoderGetBoxType(d, type, JXL_TRUE) != JXL_DEC_SUCCESS) continue;
      const std::string_view name(type, 4);
      if ((name == "Exif" && out.exif.empty()) ||
          (name == "xml " && out.xmp.empty())) {
        target = name == "Exif" ? &out.exif : &out.xmp;
        buffer.assign(size_t(64) << 10, 0);
        JxlDecoderSetBoxBuffer(d, buffer.data(), buffer.size());
      }
    } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT && target != nullptr) {
      // The buffer must be released before the resize, which may move it. Example: 65536 bytes are
      // full, the buffer grows to 131072 and the decoder goes on at byte 65536; if 10000 then stay
      // unused, the box has 121072 bytes.
      const size_t left = JxlDecoderReleaseBoxBuffer(d);
      const size_t used = buffer.size() - left;
      if (buffer.size() * 2 > kMaxBlock) {
        return Fail("metadata: JPEG XL metadata box too large");
      }
      buffer.resize(buffer.size() * 2);
      JxlDecoderSetBoxBuffer(d, buffer.data() + used, buffer.size() - used);
    } else if (status == JXL_DEC_SUCCESS) {
      finish();
      break;
    } else {
      // Cut short or damaged: what was read whole is kept.
      if (status == JXL_DEC_ERROR && out.exif.empty() && out.xmp.empty()) {
        return Fail("metadata: damaged JPEG XL container");
      }
      // Leaving without finish() drops the box that was only partly read.
      break;
    }
  }
  // Done once after the loop, because the box arrives with its offset in front. If no TIFF stream
  // is found the EXIF becomes empty.
  out.exif = std::string(TiffOfExifPayload(out.exif));
  return out;
}

}  // namespace brevalo::basic::meta
