/*
 * Decodes JPEG 2000 data to 8-bit pictures and encodes pictures to JP2 files through libopenjp2,
 * with memory buffers in place of files. Decoding and the header check share Open, which picks the
 * codec, wires the stream callbacks to a Buffer and refuses unsuitable headers before samples are
 * decoded; DecodeJP2 then maps the components to pixels through Sample. EncodeJP2 copies pixels
 * into component planes, compresses them into a Buffer and, when a fitting ICC profile exists, has
 * WithProfile replace the colour box afterwards. The codec and stream hold raw pointers to the
 * Buffer and the complaint text, so those must stay in place and outlive them.
 */
#include "backend/codecs/jp2k/jp2k.h"

#include <fmt/format.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "backend/picture/icc.h"

namespace brevalo::basic::jp2k {
namespace {

using image::Picture;
using image::PixelLayout;

constexpr unsigned char kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                           0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr unsigned char kCodestream[] = {0xFF, 0x4F, 0xFF, 0x51};

// The size is tested first, so that memcmp is not given more bytes than a short input holds.
bool StartsWith(std::string_view bytes, const unsigned char* sig, size_t n) {
  return bytes.size() >= n && std::memcmp(bytes.data(), sig, n) == 0;
}

bool IsJp2File(std::string_view bytes) {
  return StartsWith(bytes, kJp2Signature, sizeof kJp2Signature);
}

struct CodecFree {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamFree {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageFree {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecFree>;
using Stream = std::unique_ptr<opj_stream_t, StreamFree>;
using Image = std::unique_ptr<opj_image_t, ImageFree>;

// The bytes the codec reads or writes, and where it stands in them.
struct Buffer {
  // A non-empty `in` is what tells SkipBytes and SeekBytes that the buffer is being read; with
  // `in` empty they treat `out` as growable.
  std::string_view in;
  std::string out;
  uint64_t pos = 0;
  uint64_t size() const { return in.empty() ? out.size() : in.size(); }
};

// Hands out at most what is left: with 10 bytes remaining and 64 asked for, it copies 10, and the
// next call returns -1, which is how libopenjp2 learns of the end of the stream.
OPJ_SIZE_T ReadBytes(void* to, OPJ_SIZE_T n, void* user) {
  auto* b = static_cast<Buffer*>(user);
  if (b->pos >= b->in.size()) return OPJ_SIZE_T(-1);
  const size_t count = std::min<uint64_t>(n, b->in.size() - b->pos);
  std::memcpy(to, b->in.data() + b->pos, count);
  b->pos += count;
  return count;
}

// Overwrites from pos and grows `out` only past its end, because the encoder seeks back to fill in
// box lengths. With 100 bytes held, pos 96 and n 8, `out` becomes 104 bytes long.
OPJ_SIZE_T WriteBytes(void* from, OPJ_SIZE_T n, void* user) {
  auto* b = static_cast<Buffer*>(user);
  if (b->pos + n > b->out.size()) b->out.resize(b->pos + n);
  std::memcpy(b->out.data() + b->pos, from, n);
  b->pos += n;
  return n;
}

// Moves by n, which may be negative but not past the start. When writing, a skip beyond the end
// grows `out` with zero bytes; when reading, pos may pass the end and ReadBytes then reports the
// end of the stream.
OPJ_OFF_T SkipBytes(OPJ_OFF_T n, void* user) {
  auto* b = static_cast<Buffer*>(user);
  if (n < 0 && uint64_t(-n) > b->pos) return -1;
  if (b->in.empty() && b->pos + n > b->out.size()) b->out.resize(b->pos + n);
  b->pos += n;
  return n;
}

// Absolute counterpart of SkipBytes. Reading may seek to the very end but not beyond it; writing
// extends `out` to the target, so pos stays within the bytes held.
OPJ_BOOL SeekBytes(OPJ_OFF_T to, void* user) {
  auto* b = static_cast<Buffer*>(user);
  if (to < 0) return OPJ_FALSE;
  if (!b->in.empty() && uint64_t(to) > b->in.size()) return OPJ_FALSE;
  if (b->in.empty() && uint64_t(to) > b->out.size()) b->out.resize(to);
  b->pos = uint64_t(to);
  return OPJ_TRUE;
}

Stream StreamOver(Buffer& buffer, bool input) {
  Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE,
                                  input ? OPJ_TRUE : OPJ_FALSE));
  // Returned empty on failure; both callers test for it and report it as out of memory.
  if (!stream) return stream;
  // The stream borrows the buffer: no free function is given, and the caller must keep the buffer
  // at this address until the stream is destroyed.
  opj_stream_set_user_data(stream.get(), &buffer, nullptr);
  if (input) {
    // The library cannot ask the callbacks for the total size, so it is told here and uses it to
    // work out how many bytes remain.
    opj_stream_set_user_data_length(stream.get(), buffer.in.size());
    opj_stream_set_read_function(stream.get(), ReadBytes);
  } else {
    opj_stream_set_write_function(stream.get(), WriteBytes);
  }
  opj_stream_set_skip_function(stream.get(), SkipBytes);
  opj_stream_set_seek_function(stream.get(), SeekBytes);
  return stream;
}

// The first complaint of the codec.
void Complain(const char* message, void* user) {
  auto* text = static_cast<std::string*>(user);
  // Later messages are dropped, since they tend to be consequences of the first. The trailing
  // newline is cut because Failure puts the text at the end of its own message.
  if (text->empty() && message != nullptr) {
    *text = message;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) {
      text->pop_back();
    }
  }
}
void Quiet(const char*, void*) {}

Error Failure(std::string_view what, const std::string& complaint) {
  if (complaint.empty()) return Error(fmt::format("JPEG 2000: {}", what));
  return Error(fmt::format("JPEG 2000: {}: {}", what, complaint));
}

// A decoder over data, with its header read into `image`.
struct Opened {
  // Members are destroyed in reverse order: image, stream and codec go before the complaint and
  // buffer they may point to. Keep this order, and do not move an Opened once Open has filled it.
  Buffer buffer;
  std::string complaint;
  Codec codec;
  Stream stream;
  Image image;
};

// Fills `o` step by step and stops at the first failure; whatever was created by then is freed by
// the destructor of `o`. On success the codec and stream stand just after the header, ready for
// opj_decode.
Status Open(std::string_view data, uint64_t max_bytes, Opened& o) {
  if (!LooksLikeJP2(data)) return Fail("JPEG 2000: not a JPEG 2000 file");
  o.buffer.in = data;
  // The JP2 file and the bare codestream need different decoders, so the leading bytes decide
  // which is made.
  o.codec.reset(
      opj_create_decompress(IsJp2File(data) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  o.stream = StreamOver(o.buffer, true);
  if (!o.codec || !o.stream) return Fail("JPEG 2000: out of memory");
  // Installed before the set-up and header calls, so that a failure in either already has its
  // cause in o.complaint.
  opj_set_error_handler(o.codec.get(), Complain, &o.complaint);
  opj_set_warning_handler(o.codec.get(), Quiet, nullptr);
  opj_set_info_handler(o.codec.get(), Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  // Strict mode makes truncated data fail to decode instead of yielding a partly filled picture.
  if (!opj_setup_decoder(o.codec.get(), &parameters) ||
      !opj_decoder_set_strict_mode(o.codec.get(), OPJ_TRUE)) {
    return Fail(Failure("cannot set up the decoder", o.complaint));
  }
  opj_image_t* header = nullptr;
  if (!opj_read_header(o.stream.get(), o.codec.get(), &header)) {
    return Fail(Failure("cannot read the header", o.complaint));
  }
  o.image.reset(header);
  const opj_image_t& im = *header;
  // The corners are unsigned, so an empty or reversed area has to be refused before the
  // subtraction below, which would otherwise wrap to a huge size.
  if (im.numcomps == 0 || im.numcomps > 4 || im.x1 <= im.x0 || im.y1 <= im.y0) {
    return Fail(
        fmt::format("JPEG 2000: {} components are not a picture", im.numcomps));
  }
  if (im.color_space == OPJ_CLRSPC_CMYK || im.color_space == OPJ_CLRSPC_EYCC) {
    return Fail("JPEG 2000: only grey, RGB and YCbCr pictures are read");
  }
  // Four bytes a pixel are counted whatever the number of components: 1000x1000 needs a max_bytes
  // of at least 4,000,000 even in grey. The INT32_MAX tests come first, both because Picture holds
  // int sizes and because they keep the product within 64 bits.
  const uint64_t width = im.x1 - im.x0, height = im.y1 - im.y0;
  if (width > INT32_MAX || height > INT32_MAX ||
      width * height * 4 > max_bytes) {
    return Fail(image::TooLarge(fmt::format(
        "JPEG 2000: a {}x{} picture is larger than the {} bytes allowed", width,
        height, max_bytes)));
  }
  for (OPJ_UINT32 c = 0; c < im.numcomps; ++c) {
    const opj_image_comp_t& comp = im.comps[c];
    // Sample divides by dx, dy and a maximum derived from prec, and shifts by prec - 1; zero in
    // any of them would break that arithmetic.
    if (comp.prec == 0 || comp.prec > 31 || comp.dx == 0 || comp.dy == 0) {
      return Fail("JPEG 2000: a component has no usable samples");
    }
  }
  return {};
}

// A component's sample at picture position (x, y), as 8 bits.
uint8_t Sample(const opj_image_t& im, OPJ_UINT32 c, uint32_t x, uint32_t y) {
  const opj_image_comp_t& comp = im.comps[c];
  const uint32_t cx =
      std::min<uint32_t>((x + im.x0) / comp.dx - comp.x0, comp.w - 1);
  const uint32_t cy =
      std::min<uint32_t>((y + im.y0) / comp.dy - comp.y0, comp.h - 1);
  // The index is widened before the multiplication, so that large components do not overflow 32
  // bits.
  int64_t v = comp.data[size_t(cy) * comp.w + cx];
  // Signed samples are centred on zero: at 8 bits, -128 becomes 0 and 127 becomes 255.
  if (comp.sgnd) v += int64_t{1} << (comp.prec - 1);
  const int64_t top = (int64_t{1} << comp.prec) - 1;
  v = std::clamp<int64_t>(v, 0, top);
  // Scales to 0..255 with rounding. A 12-bit 2048 gives (2048 * 255 + 2047) / 4095 = 128, and a
  // 1-bit 1 gives 255.
  return uint8_t(comp.prec == 8 ? v : (v * 255 + top / 2) / top);
}

// The casts through uint8_t stop bytes of 0x80 and above from being sign-extended where char is
// signed. Four bytes must exist at `at`; FindBox ensures that with its loop condition.
uint32_t BigEndian32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

void PutBigEndian32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}

// The box of type `type` among the boxes in [from, to), as its start and
// length, or false. Boxes of length 0 (to the end) and 1 (64-bit) are not
// looked into: the encoder writes neither before its codestream.
bool FindBox(std::string_view b, size_t from, size_t to, std::string_view type,
             size_t& at, size_t& length) {
  // Eight bytes are the length and type fields, so a shorter remainder cannot hold a box.
  while (from + 8 <= to) {
    const uint32_t n = BigEndian32(b, from);
    // Lengths below 8 would not move past the box's own header, and 0 would loop forever. A box
    // reaching beyond `to` also ends the search.
    if (n < 8 || from + n > to) return false;
    if (b.substr(from + 4, 4) == type) {
      at = from;
      length = n;
      return true;
    }
    from += n;
  }
  return false;
}

// The file with its colour box saying `icc` instead of an enumerated space.
// This libopenjp2 (2.5.0) asserts when it is handed a profile to write, so
// the box is written here.
Result<std::string> WithProfile(const std::string& file, std::string_view icc) {
  size_t header = 0, header_length = 0, colr = 0, colr_length = 0;
  // The second search starts 8 bytes into jp2h, past its length and type, and stays inside it, so
  // a colr elsewhere in the file is not taken.
  if (!FindBox(file, 0, file.size(), "jp2h", header, header_length) ||
      !FindBox(file, header + 8, header + header_length, "colr", colr,
               colr_length)) {
    return Fail("JPEG 2000: the encoder wrote no colour box");
  }
  // Eleven bytes precede the profile: length, type, then method, precedence and approximation. The
  // last two stay zero. A 500-byte profile makes a box of 511.
  std::string box(11, '\0');
  PutBigEndian32(box, 0, uint32_t(11 + icc.size()));
  box.replace(4, 4, "colr");
  box[8] = 2;  // method: a restricted ICC profile
  box.append(icc);
  std::string out =
      file.substr(0, colr) + box + file.substr(colr + colr_length);
  // jp2h encloses the replaced box, so its length changes too: 45 bytes with a 15-byte colr
  // replaced by one of 511 become 541. Its offset still holds in `out`, because it lies before the
  // replacement.
  PutBigEndian32(out, header,
                 uint32_t(header_length - colr_length + box.size()));
  return out;
}

// Adding 0.5 before the truncating cast rounds to nearest. The clamp must come before the cast, as
// converting an out-of-range double to uint8_t is undefined.
uint8_t Clamp8(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

bool LooksLikeJP2(std::string_view bytes) {
  return IsJp2File(bytes) || StartsWith(bytes, kCodestream, sizeof kCodestream);
}

Status CheckJP2Header(std::string_view data, uint64_t max_bytes) {
  Opened o;
  return Open(data, max_bytes, o);
}

Result<Picture> DecodeJP2(std::string_view data, uint64_t max_bytes) {
  Opened o;
  if (auto st = Open(data, max_bytes, o); !st) return Fail(st.error());
  // Both calls must succeed: opj_end_decompress reads what follows the codestream and can still
  // find damage.
  if (!opj_decode(o.codec.get(), o.stream.get(), o.image.get()) ||
      !opj_end_decompress(o.codec.get(), o.stream.get())) {
    return Fail(Failure("cannot decode the picture", o.complaint));
  }
  const opj_image_t& im = *o.image;
  // Sample dereferences data and computes w - 1 and h - 1, which would wrap for a zero size, so
  // these are checked once here and not per pixel.
  for (OPJ_UINT32 c = 0; c < im.numcomps; ++c) {
    if (im.comps[c].data == nullptr || im.comps[c].w == 0 ||
        im.comps[c].h == 0) {
      return Fail("JPEG 2000: a component was not decoded");
    }
  }
  Picture picture;
  picture.width = int(im.x1 - im.x0);
  picture.height = int(im.y1 - im.y0);
  const OPJ_UINT32 n = im.numcomps;
  // Two components fall through to kRGBA, as there is no grey layout with alpha among the choices;
  // the loop below repeats the grey value in three channels.
  picture.layout = n == 1   ? PixelLayout::kGray
                   : n == 3 ? PixelLayout::kRGB
                            : PixelLayout::kRGBA;
  const int bpp = image::BytesPerPixel(picture.layout);
  picture.pixels.resize(picture.stride() * size_t(picture.height));
  // YCbCr as said, or, as other readers take it, when the file names no
  // colour space and its chroma components are smaller than the first.
  const bool ycc = n >= 3 && (im.color_space == OPJ_CLRSPC_SYCC ||
                              (im.color_space != OPJ_CLRSPC_SRGB &&
                               im.color_space != OPJ_CLRSPC_GRAY &&
                               im.comps[0].dx == 1 && im.comps[0].dy == 1 &&
                               (im.comps[1].dx > 1 || im.comps[1].dy > 1)));
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* out = picture.row(y);
    for (int x = 0; x < picture.width; ++x, out += bpp) {
      if (n <= 2) {
        const uint8_t g = Sample(im, 0, x, y);
        out[0] = g;
        if (n == 2) out[1] = out[2] = g, out[3] = Sample(im, 1, x, y);
        continue;
      }
      const uint8_t a = Sample(im, 0, x, y), b = Sample(im, 1, x, y),
                    c = Sample(im, 2, x, y);
      if (ycc) {
        // Chroma is stored around 128. For Y 100, Cb 128 and Cr 228, cr is 100 and the pixel
        // becomes (240, 29, 100).
        const double cb = b - 128.0, cr = c - 128.0;
        out[0] = Clamp8(a + 1.402 * cr);
        out[1] = Clamp8(a - 0.344136 * cb - 0.714136 * cr);
        out[2] = Clamp8(a + 1.772 * cb);
      } else {
        out[0] = a, out[1] = b, out[2] = c;
      }
      // Alpha bypasses the colour conversion.
      if (n == 4) out[3] = Sample(im, 3, x, y);
    }
  }
  if (im.icc_profile_buf != nullptr && im.icc_profile_len > 0) {
    // Copied, because the bytes belong to the image, which is freed with `o` on return.
    std::string profile(reinterpret_cast<const char*>(im.icc_profile_buf),
                        im.icc_profile_len);
    // A grey profile does not describe the expanded RGB pixels.
    if (n != 2 && image::IccProfileFits(profile, n == 1 ? 1 : 3)) {
      picture.icc_profile = std::move(profile);
    }
  }
  return picture;
}

float PsnrOfQuality(int64_t quality) {
  return float(std::clamp<int64_t>(quality, 1, 100));
}

Result<std::string> EncodeJP2(const Picture& picture, int64_t quality,
                              const Jp2Settings& settings) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("JPEG 2000: cannot encode an empty picture");
  }
  // The copy loop below takes its bounds from width and height, so a shorter buffer would be read
  // past its end.
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail(
        "JPEG 2000: the picture's pixel buffer does not match its size");
  }
  const int n = image::BytesPerPixel(picture.layout);
  const uint32_t w = uint32_t(picture.width), h = uint32_t(picture.height);
  opj_image_cmptparm_t parms[4];
  std::memset(parms, 0, sizeof parms);
  for (int c = 0; c < n; ++c) {
    parms[c].dx = parms[c].dy = 1;
    parms[c].w = w;
    parms[c].h = h;
    parms[c].prec = 8;
    parms[c].sgnd = 0;
  }
  Image image(opj_image_create(OPJ_UINT32(n), parms,
                               picture.layout == PixelLayout::kGray
                                   ? OPJ_CLRSPC_GRAY
                                   : OPJ_CLRSPC_SRGB));
  if (!image) return Fail("JPEG 2000: out of memory");
  image->x0 = image->y0 = 0;
  image->x1 = w;
  image->y1 = h;
  // Marks the fourth component as opacity, so that readers do not take it for another colour.
  if (picture.layout == PixelLayout::kRGBA) image->comps[3].alpha = 1;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = picture.row(int(y));
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < n; ++c) {
        // Turns interleaved pixels into one plane per component, widening the samples to the
        // library's 32-bit integers.
        image->comps[c].data[size_t(y) * w + x] = in[size_t(x) * n + c];
      }
    }
  }
  const int colours = picture.layout == PixelLayout::kGray ? 1 : 3;
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // Zero or negative tile sizes become 1, since the encoder cannot divide a picture into empty
  // tiles.
  const uint32_t tw = uint32_t(std::max(settings.tile_width, 1));
  const uint32_t th = uint32_t(std::max(settings.tile_height, 1));
  parameters.tile_size_on = OPJ_TRUE;
  parameters.cp_tx0 = parameters.cp_ty0 = 0;
  parameters.cp_tdx = int(tw);
  parameters.cp_tdy = int(th);
  // As many wavelet levels (up to the codec's default) as the smallest
  // tile side allows.
  const uint32_t side = std::min({tw, th, w, h});
  // Counts resolutions, one more than the wavelet splits. A side of 5 gives 3, as 5 >> 2 is 1 but
  // 5 >> 3 is 0; a side of 1 gives 1, no split.
  int levels = 1;
  while (levels < parameters.numresolution && (side >> levels) > 0) ++levels;
  parameters.numresolution = levels;
  // The colour transform works on the first three components, so grey must go without it; alpha is
  // coded untransformed.
  parameters.tcp_mct = colours == 3 ? 1 : 0;
  parameters.tcp_numlayers = 1;
  if (settings.lossless) {
    parameters.irreversible = 0;
    parameters.cp_disto_alloc = 1;
    // A rate of 0 means no size limit for the layer, so no coded data is discarded.
    parameters.tcp_rates[0] = 0;
  } else {
    parameters.irreversible = 1;
    parameters.cp_fixed_quality = 1;
    parameters.tcp_distoratio[0] = PsnrOfQuality(quality);
  }

  // Declared before the codec and stream, which are therefore destroyed first on every return
  // path.
  Buffer buffer;
  std::string complaint;
  // The JP2 container is required here: a bare codestream has no colour box for WithProfile to
  // replace.
  Codec codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return Fail("JPEG 2000: out of memory");
  opj_set_error_handler(codec.get(), Complain, &complaint);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  if (!opj_setup_encoder(codec.get(), &parameters, image.get())) {
    return Fail(Failure("the encoder refused its settings", complaint));
  }
  Stream stream = StreamOver(buffer, false);
  if (!stream) return Fail("JPEG 2000: out of memory");
  if (!opj_start_compress(codec.get(), image.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) ||
      !opj_end_compress(codec.get(), stream.get())) {
    return Fail(Failure("encoding", complaint));
  }
  // The stream still points at the buffer, so it is destroyed before `out` is moved away.
  stream.reset();
  if (!image::IccProfileFits(picture.icc_profile, colours)) {
    // The explicit move avoids a copy, as returning a member of a local does not move by itself.
    return std::move(buffer.out);
  }
  return WithProfile(buffer.out, picture.icc_profile);
}

}  // namespace brevalo::basic::jp2k
