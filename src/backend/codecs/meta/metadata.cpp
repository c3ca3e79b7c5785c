#include "backend/codecs/meta/metadata.h"

#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "backend/codecs/heif/heif.h"
#include "backend/codecs/jxl/jxl.h"
#include "backend/codecs/meta/stored_blocks.h"

namespace brevalo::basic::meta {
namespace {

// exiv2 reports what it skips through one process-wide handler; each thread
// collects into its own text while it reads.
thread_local std::string* g_collected = nullptr;

// Runs on whichever thread exiv2 is working in. Without a living Complaints on that thread the
// message is dropped.
void Collect(int level, const char* message) {
  if (g_collected == nullptr || level < Exiv2::LogMsg::warn) return;
  if (!g_collected->empty()) return;  // the first says enough
  std::string text(message ? message : "");
  // Trailing line ends and spaces go, since the text ends up inside a damage description; it is
  // then cut to 200 characters.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  *g_collected = text.substr(0, 200);
}

// The callback exiv2 uses to guard its XMP toolkit; mutex is the pointer handed over in Init.
void XmpLock(void* mutex, bool lock) {
  auto* m = static_cast<std::mutex*>(mutex);
  if (lock) {
    m->lock();
  } else {
    m->unlock();
  }
}

void Init() {
  static std::once_flag once;
  // Threads that arrive during the first call wait until it is done, so none parses XMP before the
  // lock is installed.
  std::call_once(once, [] {
    // Static because exiv2 keeps the address and uses it long after this lambda has returned.
    static std::mutex xmp_mutex;
    Exiv2::XmpParser::initialize(XmpLock, &xmp_mutex);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    Exiv2::LogMsg::setHandler(Collect);
  });
}

// Collects exiv2's complaints for as long as it lives.
class Complaints {
 public:
  // Only one may live per thread at a time: the destructor sets the pointer to null instead of
  // restoring an earlier one, so an inner object would end the outer one's collecting.
  Complaints() { g_collected = &text_; }
  ~Complaints() { g_collected = nullptr; }
  // Not copyable, since g_collected points at the text inside this very object.
  Complaints(const Complaints&) = delete;
  Complaints& operator=(const Complaints&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

const Exiv2::byte* Bytes(std::string_view s) {
  return reinterpret_cast<const Exiv2::byte*>(s.data());
}

// A text shorter than the prefix compares unequal, so no length check is needed before the call.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// XMP properties that name a place: the GPS properties of the exif schema
// and the place properties of the Photoshop and IPTC schemas.
constexpr std::array<std::string_view, 10> kXmpPlaces{
    "Xmp.exif.GPS",
    "Xmp.photoshop.City",
    "Xmp.photoshop.State",
    "Xmp.photoshop.Country",
    "Xmp.iptc.Location",
    "Xmp.iptc.CountryCode",
    "Xmp.iptcExt.LocationCreated",
    "Xmp.iptcExt.LocationShown",
    "Xmp.exifEX.GPS",
    "Xmp.iptcExt.City"};

// Compared as whole keys, unlike the XMP names above, which are prefixes.
constexpr std::array<std::string_view, 7> kIptcPlaces{
    "Iptc.Application2.City",          "Iptc.Application2.SubLocation",
    "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
    "Iptc.Application2.CountryName",   "Iptc.Application2.LocationCode",
    "Iptc.Application2.LocationName"};

// Works on exiv2's EXIF, XMP and IPTC containers alike. Erasing invalidates the iterator, so the
// loop goes on from the one erase returns and steps forward only past kept entries.
template <typename Data, typename Pred>
void EraseIf(Data& data, Pred pred) {
  for (auto it = data.begin(); it != data.end();) {
    if (pred(it->key())) {
      it = data.erase(it);
    } else {
      ++it;
    }
  }
}

// GPSTag is the entry in the main directory that points to the GPS directory, so it goes together
// with the fields it leads to.
bool IsExifPlace(const std::string& key) {
  return StartsWith(key, "Exif.GPSInfo.") || key == "Exif.Image.GPSTag";
}

// The prefix match takes whole families: "Xmp.exif.GPS" covers Xmp.exif.GPSLatitude, and
// "Xmp.iptcExt.LocationShown" covers the entries nested below it.
bool IsXmpPlace(const std::string& key) {
  return std::any_of(kXmpPlaces.begin(), kXmpPlaces.end(),
                     [&](std::string_view p) { return StartsWith(key, p); });
}

bool IsIptcPlace(const std::string& key) {
  return std::any_of(kIptcPlaces.begin(), kIptcPlaces.end(),
                     [&](std::string_view p) { return key == p; });
}

// Takes all three sets at once; a caller that lacks one passes an empty set.
void RemovePlaces(Exiv2::ExifData& exif, Exiv2::XmpData& xmp,
                  Exiv2::IptcData& iptc) {
  EraseIf(exif, IsExifPlace);
  EraseIf(xmp, IsXmpPlace);
  EraseIf(iptc, IsIptcPlace);
}

template <typename Data>
bool AnyKey(const Data& data, bool (*pred)(const std::string&)) {
  return std::any_of(data.begin(), data.end(),
                     [&](const auto& datum) { return pred(datum.key()); });
}

// Whether a location field can still be read from `image` (exiv2 keeps a
// damaged block's bytes where it cannot rewrite them).
bool StillLocated(std::string_view image) {
  // Parses the finished bytes afresh, because the sets in memory show what was asked for and not
  // what was really written.
  try {
    auto img = Exiv2::ImageFactory::open(Bytes(image), long(image.size()));
    img->readMetadata();
    return AnyKey(img->exifData(), IsExifPlace) ||
           AnyKey(img->xmpData(), IsXmpPlace) ||
           AnyKey(img->iptcData(), IsIptcPlace);
  } catch (const std::exception&) {
    return false;  // nothing readable, so no location either
  }
}

// IFD0 tags that describe a TIFF's own pixels, or hold blocks read on their
// own (profile, XMP, IPTC): they say nothing of the picture another file
// carries, and a TIFF output has its own.
constexpr std::array<std::string_view, 38> kStructure{
    "ImageWidth",
    "ImageLength",
    "BitsPerSample",
    "Compression",
    "PhotometricInterpretation",
    "Thresholding",
    "CellWidth",
    "CellLength",
    "FillOrder",
    "StripOffsets",
    "SamplesPerPixel",
    "RowsPerStrip",
    "StripByteCounts",
    "MinSampleValue",
    "MaxSampleValue",
    "PlanarConfiguration",
    "FreeOffsets",
    "FreeByteCounts",
    "Predictor",
    "ColorMap",
    "TileWidth",
    "TileLength",
    "TileOffsets",
    "TileByteCounts",
    "SubIFDs",
    "ExtraSamples",
    "SampleFormat",
    "JPEGTables",
    "JPEGInterchangeFormat",
    "JPEGInterchangeFormatLength",
    "YCbCrSubSampling",
    "NewSubfileType",
    "SubfileType",
    "InterColorProfile",
    "XMLPacket",
    "IPTCNAA",
    "ImageResources",
    "PageNumber"};

bool IsStructure(const std::string& key) {
  if (StartsWith(key, "Exif.Image.")) {
    const std::string_view tag = std::string_view(key).substr(11);
    return std::find(kStructure.begin(), kStructure.end(), tag) !=
           kStructure.end();
  }
  // The further directories of a TIFF (its other pages, reduced copies).
  return StartsWith(key, "Exif.SubImage") || StartsWith(key, "Exif.SubThumb") ||
         (StartsWith(key, "Exif.Image") && key.size() > 10 && key[10] >= '0' &&
          key[10] <= '9');
}

void DropThumbnail(Exiv2::ExifData& exif) {
  Exiv2::ExifThumb(exif).erase();
  // Removes the fields of the thumbnail directory that are still there after the thumbnail itself
  // is erased.
  EraseIf(exif, [](const std::string& key) {
    return StartsWith(key, "Exif.Thumbnail.");
  });
}

// Changes an orientation only where there is one and adds none. If a 6 stayed on pixels already
// turned, a viewer would turn them a second time.
void SetUpright(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
  auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (it != exif.end()) it->setValue("1");
  auto x = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
  if (x != xmp.end()) x->setValue("1");
}

// Keeps the source's byte order and falls back to little endian when none is known. No fields give
// empty text, which stands for no block; exiv2 may throw here, so callers catch.
std::string EncodeExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
  if (exif.empty()) return {};
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(
      blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order,
      exif);
  return std::string(blob.begin(), blob.end());
}

std::string EncodeXmp(const Exiv2::XmpData& xmp) {
  if (xmp.empty()) return {};
  std::string packet;
  // The encoder reports failure by its return value; the result is then the same empty text as for
  // no XMP.
  if (Exiv2::XmpParser::encode(packet, xmp,
                               Exiv2::XmpParser::useCompactFormat) != 0) {
    return {};
  }
  return packet;
}

std::string EncodeIptc(const Exiv2::IptcData& iptc) {
  if (iptc.empty()) return {};
  Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
  return std::string(reinterpret_cast<const char*>(buf.pData_), buf.size_);
}

// ---- PNG chunks: exiv2 0.27 writes EXIF into PNG as a text chunk; the
// standard place is eXIf, written here.

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";

// PNG stores numbers with the highest byte first: 13 becomes 00 00 00 0D.
void AppendU32(std::string& out, uint32_t v) {
  const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(b, 4);
}

// Needs at least four bytes. Each goes through uint8_t first, since a signed char of 0xFF would
// otherwise spread its sign over the higher bits.
uint32_t ReadU32(std::string_view s) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(s[i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

void AppendChunk(std::string& out, std::string_view type,
                 std::string_view data) {
  AppendU32(out, uint32_t(data.size()));
  // The checksum covers type and data but not the length, so its start is noted after the length
  // is written. A payload of 100 bytes adds 112 in all: length, type, payload and checksum.
  const size_t start = out.size();
  out.append(type);
  out.append(data);
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start),
            uInt(out.size() - start));
  AppendU32(out, uint32_t(crc));
}

// Text chunks that carry metadata: XMP, and the "Raw profile type" chunks
// other tools write EXIF, IPTC or XMP into.
bool IsMetadataText(std::string_view type, std::string_view data) {
  if (type != "iTXt" && type != "zTXt" && type != "tEXt") return false;
  // The keyword ends at the first NUL; without one the whole data is compared.
  const std::string_view keyword = data.substr(0, data.find('\0'));
  return keyword == kXmpKeyword || StartsWith(keyword, "Raw profile type");
}

// The PNG with its metadata chunks replaced by `blocks`' EXIF and XMP,
// placed right after IHDR.
Result<std::string> EmbedPng(std::string_view png, const Blocks& blocks) {
  // 8 bytes of signature and 25 of IHDR (4 length, 4 type, 13 data, 4 checksum) are the least a
  // PNG can start with. The type sits at 12, after the signature and the length.
  if (png.size() < 8 + 25 || png.substr(0, 8) != kPngSignature ||
      png.substr(12, 4) != "IHDR") {
    return Fail("metadata: not a PNG stream");
  }
  std::string out(png.substr(0, 8));
  size_t pos = 8;
  bool first = true;
  while (pos + 12 <= png.size()) {
    const uint32_t len = ReadU32(png.substr(pos, 4));
    // The loop condition guarantees 12 bytes from pos on, so the subtraction cannot wrap;
    // comparing this way round also avoids an overflow from a huge len.
    if (len > png.size() - pos - 12) return Fail("metadata: PNG cut short");
    const std::string_view type = png.substr(pos + 4, 4);
    const std::string_view data = png.substr(pos + 8, len);
    const std::string_view whole = png.substr(pos, size_t(len) + 12);
    pos += size_t(len) + 12;
    // Old metadata is dropped wherever it stands and even when blocks is empty. IHDR was checked
    // to come first and is never dropped, so the chunk that clears `first` is IHDR.
    if (type == "eXIf" || IsMetadataText(type, data)) continue;
    out.append(whole);
    if (first) {
      first = false;
      if (!blocks.exif.empty()) AppendChunk(out, "eXIf", blocks.exif);
      if (!blocks.xmp.empty()) {
        // keyword, NUL, not compressed, method 0, no language, no
        // translated keyword
        std::string itxt(kXmpKeyword);
        // The length is given because the text is all NULs: built from a plain pointer it would be
        // empty.
        itxt.append(std::string_view("\0\0\0\0\0", 5));
        itxt.append(blocks.xmp);
        AppendChunk(out, "iTXt", itxt);
      }
    }
    // Bytes after IEND are not copied.
    if (type == "IEND") break;
  }
  return out;
}

enum class Kind { kJpeg, kPng, kWebp, kTiff, kHeif, kJxl, kOther };

// The container, told by its signature: exiv2 is given only the ones it
// reads as pictures (it takes a HEIF for a QuickTime movie).
Kind KindOf(std::string_view bytes) {
  if (StartsWith(bytes, "\xff\xd8\xff")) return Kind::kJpeg;
  if (StartsWith(bytes, kPngSignature)) return Kind::kPng;
  if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") &&
      bytes.substr(8, 4) == "WEBP") {
    return Kind::kWebp;
  }
  if (StartsWith(bytes, std::string_view("II*\0", 4)) ||
      StartsWith(bytes, std::string_view("MM\0*", 4))) {
    return Kind::kTiff;
  }
  if (heif::LooksLikeHEIF(bytes)) return Kind::kHeif;
  if (jxl::LooksLikeJXL(bytes)) return Kind::kJxl;
  return Kind::kOther;
}

// ---- WebP chunks: written with libwebpmux, which checks the container
// and sets the VP8X flags; exiv2 0.27's WebP writer trusts the chunk sizes
// it reads.

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
using Mux = std::unique_ptr<WebPMux, MuxDeleter>;

Result<Mux> OpenWebp(std::string_view webp) {
  const WebPData data{reinterpret_cast<const uint8_t*>(webp.data()),
                      webp.size()};
  // The 0 means the data is not copied: the mux refers to the caller's bytes, which must outlive
  // it.
  Mux mux(WebPMuxCreate(&data, 0));
  if (!mux) return Fail("metadata: damaged WebP container");
  return mux;
}

// The chunk's payload, or empty text when there is none.
std::string WebpChunk(WebPMux* mux, const char* fourcc) {
  // The payload is copied out, so it stays valid when RewriteWebp later deletes the chunk from the
  // mux.
  WebPData chunk{};
  if (WebPMuxGetChunk(mux, fourcc, &chunk) != WEBP_MUX_OK) return {};
  return std::string(reinterpret_cast<const char*>(chunk.bytes), chunk.size);
}

// The WebP with its EXIF and XMP chunks replaced by `exif` and `xmp` (none
// when empty); the colour profile and the image stay.
Result<std::string> RewriteWebp(WebPMux* mux, std::string_view exif,
                                std::string_view xmp) {
  // A chunk that is not there is no error, so the results are ignored. Deleting both first is what
  // makes an empty payload mean no chunk.
  WebPMuxDeleteChunk(mux, "EXIF");
  WebPMuxDeleteChunk(mux, "XMP ");
  const auto set = [&](const char* fourcc, std::string_view payload) {
    if (payload.empty()) return true;
    const WebPData data{reinterpret_cast<const uint8_t*>(payload.data()),
                        payload.size()};
    // The 1 makes the mux keep its own copy of the payload.
    return WebPMuxSetChunk(mux, fourcc, &data, 1) == WEBP_MUX_OK;
  };
  if (!set("EXIF", exif) || !set("XMP ", xmp)) {
    return Fail("metadata: WebP chunk not accepted");
  }
  WebPData out{};
  if (WebPMuxAssemble(mux, &out) != WEBP_MUX_OK) {
    return Fail("metadata: WebP not assembled");
  }
  // The assembled bytes belong to libwebp's allocator, so they are copied before WebPDataClear
  // frees them.
  std::string bytes(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  return bytes;
}

// A WebP EXIF chunk is a TIFF stream; some writers put JPEG's "Exif\0\0"
// header before it.
std::string_view TiffOfWebpExif(std::string_view exif) {
  // The length is explicit because the header ends in two NULs, which a plain literal would lose.
  if (StartsWith(exif, std::string_view("Exif\0\0", 6))) exif.remove_prefix(6);
  return exif;
}

// The WebP without location fields in its EXIF and XMP chunks; a chunk that
// cannot be read is dropped whole and named in `damage`.
Result<std::string> RemoveWebpLocation(std::string_view webp,
                                       std::string* damage) {
  auto mux = OpenWebp(webp);
  if (!mux) return Fail(mux.error());
  const std::string exif_in = WebpChunk(mux->get(), "EXIF");
  const std::string xmp_in = WebpChunk(mux->get(), "XMP ");
  // Without either chunk the file is returned byte for byte, not reassembled.
  if (exif_in.empty() && xmp_in.empty()) return std::string(webp);
  std::string exif_out, xmp_out, why;
  Exiv2::IptcData no_iptc;
  if (!exif_in.empty()) {
    // An exception leaves exif_out empty, and RewriteWebp then writes no EXIF chunk. The XMP is
    // still handled on its own below.
    try {
      const std::string_view tiff = TiffOfWebpExif(exif_in);
      Exiv2::ExifData exif;
      Exiv2::XmpData none;
      const Exiv2::ByteOrder order =
          Exiv2::ExifParser::decode(exif, Bytes(tiff), uint32_t(tiff.size()));
      RemovePlaces(exif, none, no_iptc);
      exif_out = EncodeExif(exif, order);
    } catch (const std::exception& e) {
      why = std::string("EXIF: ") + e.what();
    }
  }
  if (!xmp_in.empty()) {
    Exiv2::XmpData xmp;
    Exiv2::ExifData none;
    // XMP failures come as a return value, not an exception. A packet that yields no property
    // counts as unreadable too, and an EXIF cause found earlier keeps its place in the message.
    if (Exiv2::XmpParser::decode(xmp, xmp_in) != 0 || xmp.empty()) {
      if (why.empty()) why = "XMP: not readable";
    } else {
      RemovePlaces(none, xmp, no_iptc);
      xmp_out = EncodeXmp(xmp);
    }
  }
  if (damage) *damage = why;
  return RewriteWebp(mux->get(), exif_out, xmp_out);
}

// Returns the file as writeMetadata left it in exiv2's memory buffer, so it must be called after
// the write. Reading starts at the current position, hence the seek.
std::string Written(Exiv2::Image& image) {
  Exiv2::BasicIo& io = image.io();
  io.seek(0, Exiv2::BasicIo::beg);
  Exiv2::DataBuf buf = io.read(long(io.size()));
  return std::string(reinterpret_cast<const char*>(buf.pData_), buf.size_);
}

// The source's metadata after the filters; exceptions pass through.
struct Read {
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  Exiv2::IptcData iptc;
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
  bool xmp_damaged = false;
};

// The blocks HEIF and JPEG XL files keep in their containers, decoded.
Read ReadStored(const StoredBlocks& stored) {
  Read r;
  if (!stored.exif.empty()) {
    r.order = Exiv2::ExifParser::decode(r.exif, Bytes(stored.exif),
                                        uint32_t(stored.exif.size()));
  }
  if (!stored.xmp.empty()) {
    r.xmp_damaged =
        Exiv2::XmpParser::decode(r.xmp, stored.xmp) != 0 || r.xmp.empty();
  }
  return r;
}

Read ReadAll(std::string_view image) {
  const Kind kind = KindOf(image);
  if (kind == Kind::kHeif || kind == Kind::kJxl) {
    auto stored =
        kind == Kind::kHeif ? ReadHeifItems(image) : ReadJxlBoxes(image);
    if (!stored) throw std::runtime_error(stored.error().text());
    return ReadStored(*stored);
  }
  if (kind == Kind::kOther) return {};
  auto img = Exiv2::ImageFactory::open(Bytes(image), long(image.size()));
  img->readMetadata();
  Read r;
  r.exif = img->exifData();
  r.xmp = img->xmpData();
  r.iptc = img->iptcData();
  r.order = img->byteOrder();
  r.xmp_damaged = !img->xmpPacket().empty() && r.xmp.empty();
  EraseIf(r.exif, IsStructure);
  return r;
}

}  // namespace

std::optional<Choice> ParseChoice(std::string_view text) {
  if (text.empty()) return Choice::kNone;
  for (size_t i = 0; i < std::size(kChoiceNames); ++i) {
    if (kChoiceNames[i] == text) return Choice(i);
  }
  return std::nullopt;
}

std::string_view ChoiceName(Choice choice) {
  return kChoiceNames[size_t(choice)];
}

SourceBlocks ReadBlocks(std::string_view image, Choice choice,
                        bool pixels_turned) {
  SourceBlocks out;
  if (choice == Choice::kNone && pixels_turned) return out;
  Init();
  Complaints complaints;
  try {
    Read r = ReadAll(image);
    if (choice == Choice::kNone) {
      // Only the orientation, which the pixels still need.
      auto it = r.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
      if (it == r.exif.end() || it->toLong() == 1) return out;
      Exiv2::ExifData only;
      only["Exif.Image.Orientation"] = uint16_t(it->toLong());
      out.blocks.exif = EncodeExif(only, r.order);
      return out;
    }
    if (choice == Choice::kNoLocation) RemovePlaces(r.exif, r.xmp, r.iptc);
    DropThumbnail(r.exif);
    if (pixels_turned) SetUpright(r.exif, r.xmp);
    // Each block is encoded on its own, so one that fails to encode is left
    // out alone.
    try {
      out.blocks.exif = EncodeExif(r.exif, r.order);
    } catch (const std::exception& e) {
      if (out.damage.empty()) out.damage = std::string("EXIF: ") + e.what();
    }
    out.blocks.xmp = EncodeXmp(r.xmp);
    try {
      out.blocks.iptc = EncodeIptc(r.iptc);
    } catch (const std::exception& e) {
      if (out.damage.empty()) out.damage = std::string("IPTC: ") + e.what();
    }
    if (r.xmp_damaged && out.damage.empty()) {
      out.damage = "XMP: not readable";
    }
  } catch (const std::exception& e) {
    out.blocks = {};
    out.damage = e.what();
  }
  if (out.damage.empty()) out.damage = complaints.text();
  return out;
}

Result<std::string> Embed(std::string_view encoded, const Blocks& blocks) {
  const Kind kind = KindOf(encoded);
  if (kind == Kind::kPng) return EmbedPng(encoded, blocks);
  if (kind != Kind::kJpeg && kind != Kind::kWebp && kind != Kind::kTiff) {
    return Fail("metadata: unsupported output format");
  }
  if (kind == Kind::kWebp) {
    auto mux = OpenWebp(encoded);
    if (!mux) return Fail(mux.error());
    return RewriteWebp(mux->get(), blocks.exif, blocks.xmp);
  }
  Init();
  Complaints complaints;
  try {
    auto img = Exiv2::ImageFactory::open(Bytes(encoded), long(encoded.size()));
    img->readMetadata();  // the encoder's colour profile stays
    Exiv2::ExifData exif;
    if (kind == Kind::kTiff) {
      // A TIFF's own directory describes its pixels: that part stays.
      exif = img->exifData();
      EraseIf(exif, [](const std::string& key) { return !IsStructure(key); });
    }
    if (!blocks.exif.empty()) {
      Exiv2::ExifData kept;
      Exiv2::ExifParser::decode(kept, Bytes(blocks.exif),
                                uint32_t(blocks.exif.size()));
      for (const Exiv2::Exifdatum& datum : kept) {
        if (!IsStructure(datum.key())) exif.add(datum);
      }
    }
    img->setExifData(exif);
    Exiv2::XmpData xmp;
    if (!blocks.xmp.empty()) Exiv2::XmpParser::decode(xmp, blocks.xmp);
    img->setXmpData(xmp);
    Exiv2::IptcData iptc;
    if (!blocks.iptc.empty()) {
      Exiv2::IptcParser::decode(iptc, Bytes(blocks.iptc),
                                uint32_t(blocks.iptc.size()));
    }
    img->setIptcData(iptc);
    img->writeMetadata();
    return Written(*img);
  } catch (const std::exception& e) {
    return Fail(std::string("metadata: ") + e.what());
  }
}

Result<std::string> RemoveLocation(std::string_view image,
                                   std::string* damage) {
  const Kind kind = KindOf(image);
  if (kind == Kind::kPng) {
    SourceBlocks read = ReadBlocks(image, Choice::kNoLocation, false);
    if (damage) *damage = read.damage;
    return EmbedPng(image, read.blocks);
  }
  if (kind != Kind::kJpeg && kind != Kind::kWebp && kind != Kind::kTiff) {
    return Fail("metadata: unsupported format");
  }
  Init();
  Complaints complaints;
  if (kind == Kind::kWebp) return RemoveWebpLocation(image, damage);
  try {
    auto img = Exiv2::ImageFactory::open(Bytes(image), long(image.size()));
    try {
      img->readMetadata();
      Exiv2::ExifData exif = img->exifData();
      Exiv2::XmpData xmp = img->xmpData();
      Exiv2::IptcData iptc = img->iptcData();
      const bool xmp_damaged = !img->xmpPacket().empty() && xmp.empty();
      RemovePlaces(exif, xmp, iptc);
      img->setExifData(exif);
      img->setXmpData(xmp);
      if (kind != Kind::kWebp) img->setIptcData(iptc);
      if (xmp_damaged && damage) *damage = "XMP: not readable";
    } catch (const std::exception& e) {
      // Unreadable: nothing of it is kept, so no location survives.
      if (damage) *damage = e.what();
      img->clearExifData();
      img->clearXmpData();
      img->clearXmpPacket();
      img->clearIptcData();
      img->clearComment();
    }
    img->writeMetadata();
    if (damage && damage->empty()) *damage = complaints.text();
    std::string written = Written(*img);
    if (!StillLocated(written)) return written;
    // A damaged block kept its location through the rewrite: every block
    // goes, so none can survive.
    if (damage) *damage = "location fields not removable";
    img->clearExifData();
    img->clearXmpData();
    img->clearXmpPacket();
    img->clearIptcData();
    img->writeMetadata();
    written = Written(*img);
    if (StillLocated(written)) return Fail("metadata: location not removable");
    return written;
  } catch (const std::exception& e) {
    return Fail(std::string("metadata: ") + e.what());
  }
}

}  // namespace brevalo::basic::meta
