#include "backend/formats/registry.h"

#include <array>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/heif/heif.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/jxl/jxl.h"
#include "backend/codecs/meta/metadata.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/tiff/tiff.h"
#include "backend/codecs/webp/webp.h"
#include "backend/codecs/webp/webp_anim.h"
#include "backend/config/settings.h"
#include "backend/formats/built_in_settings.h"

namespace brevalo::formats {
namespace {

using Ext = std::string_view;
using basic::meta::Blocks;

// An encoded output with the kept blocks written into it.
Result<std::string> WithBlocks(Result<std::string> encoded,
                               const Blocks& kept) {
  if (!encoded || kept.empty()) return encoded;
  return basic::meta::Embed(*encoded, kept);
}

constexpr Ext kWebp[] = {"webp"};
constexpr Ext kJpg[] = {"jpg", "jpeg"};
constexpr Ext kPng[] = {"png"};
constexpr Ext kGif[] = {"gif"};
constexpr Ext kTiff[] = {"tiff", "tif"};
constexpr Ext kHeif[] = {"heif", "heic", "hif"};
constexpr Ext kAvif[] = {"avif"};
constexpr Ext kJp2[] = {"jp2"};
constexpr Ext kJxl[] = {"jxl"};
constexpr Ext kSvg[] = {"svg"};
constexpr Ext kBmp[] = {"bmp"};
constexpr Ext kPdf[] = {"pdf"};

const AnimationCodec kWebpAnimation{
    basic::webp::IsAnimatedWebP,
    [](std::string_view d) { return basic::webp::DecodeWebPAnimation(d); },
    [](const image::Animation& a, int64_t q, const config::App& s,
       const Blocks& kept) {
      return WithBlocks(basic::webp::EncodeWebpAnimation(
                            a, q, s.Lossless, WebpSettingsOf(s.WebpOption)),
                        kept);
    },
};
// IPTC has no place in an AVIF.
const AnimationCodec kAvifAnimation{
    basic::avif::IsAnimatedAVIF,
    [](std::string_view d) { return basic::avif::DecodeAVIFAnimation(d); },
    [](const image::Animation& a, int64_t q, const config::App& s,
       const Blocks& kept) {
      return basic::avif::EncodeAVIFSequence(a, q, s.Lossless,
                                             AvifTuningOf(s.AvifOption, q),
                                             {kept.exif, kept.xmp});
    },
};
// A GIF holds no metadata.
const AnimationCodec kGifAnimation{
    basic::gif::IsAnimatedGIF,
    [](std::string_view d) { return basic::gif::DecodeGIFAnimation(d); },
    [](const image::Animation& a, int64_t q, const config::App& s,
       const Blocks&) {
      return basic::gif::EncodeGIFAnimation(a, q, GifSettingsOf(s.GifOption));
    },
};
// An APNG is read as its first frame (libpng's picture).
const AnimationCodec kApngAnimation{basic::png::IsAPNG, nullptr, nullptr};

const BuiltInCodec kJpegCodec{
    basic::jpeg::LooksLikeJPEG,
    [](std::string_view d) { return basic::jpeg::DecodeJPEG(d); },
    CheckReads::kWhole,
    [](std::string_view d) { return basic::jpeg::ValidateJPEG(d); },
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) {
      return WithBlocks(
          basic::jpeg::EncodeJPEG(p, q, JpegSettingsOf(s.JpgOption, q)), kept);
    },
    true,
    nullptr,
};
const BuiltInCodec kPngCodec{
    basic::png::LooksLikePNG,
    [](std::string_view d) { return basic::png::DecodePNG(d); },
    CheckReads::kHead,
    [](std::string_view d) { return basic::png::CheckPNGHeader(d); },
    [](const image::Picture& p, int64_t q, const config::App&,
       const Blocks& kept) {
      return WithBlocks(basic::png::EncodePNG(p, q), kept);
    },
    false,
    &kApngAnimation,
};
const BuiltInCodec kWebpCodec{
    basic::webp::LooksLikeWebP,
    [](std::string_view d) { return basic::webp::DecodeWebP(d); },
    CheckReads::kHead,
    [](std::string_view d) { return basic::webp::CheckWebPHeader(d); },
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) {
      return WithBlocks(basic::webp::EncodeWebp(p, q, s.Lossless,
                                                WebpSettingsOf(s.WebpOption)),
                        kept);
    },
    false,
    &kWebpAnimation,
};
const BuiltInCodec kGifCodec{
    basic::gif::LooksLikeGIF,
    [](std::string_view d) { return basic::gif::DecodeGIF(d); },
    CheckReads::kHead,
    [](std::string_view d) { return basic::gif::CheckGIFHeader(d); },
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks&) {
      return basic::gif::EncodeGIF(p, q, GifSettingsOf(s.GifOption));
    },
    false,
    &kGifAnimation,
};
// HEIF and AVIF share their container: the primary image's size is checked
// from the parsed boxes, before anything is decoded.
const BuiltInCodec kHeifCodec{
    [](std::string_view h) {
      return basic::heif::LooksLikeHEIF(h) && !basic::heif::IsAVIFBrand(h);
    },
    [](std::string_view d) { return basic::heif::DecodeHEIF(d); },
    CheckReads::kWhole,
    [](std::string_view d) { return basic::heif::CheckHEIFHeader(d); },
    nullptr,
    true,
    nullptr,
};
const BuiltInCodec kAvifCodec{
    [](std::string_view h) {
      return basic::heif::LooksLikeHEIF(h) && basic::heif::IsAVIFBrand(h);
    },
    [](std::string_view d) { return basic::heif::DecodeHEIF(d); },
    CheckReads::kWhole,
    [](std::string_view d) { return basic::heif::CheckHEIFHeader(d); },
    // IPTC has no place in an AVIF.
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) {
      return basic::avif::EncodeAVIF(p, q, s.Lossless,
                                     AvifTuningOf(s.AvifOption, q),
                                     {kept.exif, kept.xmp});
    },
    true,
    &kAvifAnimation,
};
const BuiltInCodec kJxlCodec{
    basic::jxl::LooksLikeJXL,
    [](std::string_view d) { return basic::jxl::DecodeJXL(d); },
    CheckReads::kHeadThenWhole,
    [](std::string_view d) { return basic::jxl::CheckJXLHeader(d); },
    nullptr,
    true,
    nullptr,
};
// A TIFF's directories may sit anywhere in the file.
const BuiltInCodec kTiffCodec{
    basic::tiff::LooksLikeTIFF,
    [](std::string_view d) { return basic::tiff::DecodeTIFF(d); },
    CheckReads::kWhole,
    [](std::string_view d) { return basic::tiff::CheckTIFFHeader(d); },
    nullptr,
    true,
    nullptr,
};

constexpr Route kBuiltIn = Route::kBuiltIn;
constexpr Route kEngine = Route::kEngine;
constexpr Route kNone = Route::kNone;

// name, extensions, label, decode, encode, listed, target, option record,
// save operation, pages, the engine's two log lines, codec, shown by web
// views, the metadata its outputs hold, rewritten after the engine's save.
// The engine (vips 8.14) writes no metadata into GIF, JPEG 2000 and JPEG
// XL, and no EXIF into TIFF: the program adds it there.
const std::array<Format, 12> kFormats{{
    {"webp",
     kWebp,
     "WebP",
     kBuiltIn,
     kBuiltIn,
     true,
     true,
     "webpOption",
     "webpsave",
     Pages::kWhenPaged,
     "【转换】WebP...",
     "【检查】webpsave optional 参数失败",
     &kWebpCodec,
     true,
     {true, true, false},
     true},
    {"jpg",
     kJpg,
     "JPEG",
     kBuiltIn,
     kBuiltIn,
     true,
     true,
     "jpgOption",
     "jpegsave",
     Pages::kFirst,
     "【转换】JPEG...",
     "【检查】jpegsave optional 参数失败",
     &kJpegCodec,
     true,
     {true, true, true},
     true},
    {"png",
     kPng,
     "PNG",
     kBuiltIn,
     kBuiltIn,
     true,
     true,
     "pngOption",
     "pngsave",
     Pages::kFirst,
     "【转换】PNG...",
     "【检查】pngsave optional 参数失败",
     &kPngCodec,
     true,
     {true, true, false},
     true},
    {"gif",
     kGif,
     "GIF",
     kBuiltIn,
     kBuiltIn,
     true,
     true,
     "gifOption",
     "gifsave",
     Pages::kWhenPaged,
     "【转换】GIF...",
     "【检查】gifsave optional 参数失败",
     &kGifCodec,
     true,
     {},
     false},
    {"tiff",
     kTiff,
     "TIFF",
     kBuiltIn,
     kEngine,
     true,
     true,
     "tiffOption",
     "tiffsave",
     Pages::kFirst,
     "【转换】TIFF...",
     "【检查】tiffsave optional 参数失败",
     &kTiffCodec,
     false,
     {true, true, true},
     true},
    {"heif",
     kHeif,
     "HEIF",
     kBuiltIn,
     kEngine,
     true,
     true,
     "heifOption",
     "heifsave",
     Pages::kFirst,
     "【转换】HEIF...",
     "【检查】heifsave optional 参数失败",
     &kHeifCodec,
     false,
     {true, true, false},
     false},
    // The tool picks AV1 from the destination's ".avif" ending.
    {"avif",
     kAvif,
     "AVIF",
     kBuiltIn,
     kBuiltIn,
     true,
     true,
     "avifOption",
     "heifsave",
     Pages::kFirst,
     "【转换】Avif...",
     "【检查】Avifsave optional 参数失败",
     &kAvifCodec,
     true,
     {true, true, false},
     false},
    {"jp2",
     kJp2,
     "JP2K",
     kEngine,
     kEngine,
     true,
     true,
     "jp2kOption",
     "jp2ksave",
     Pages::kFirst,
     "【转换】JPEG2000...",
     "【检查】jp2ksave optional 参数失败",
     nullptr,
     false,
     {},
     false},
    // Written only through plans: no target choice.
    {"jxl",
     kJxl,
     "JXL",
     kBuiltIn,
     kEngine,
     true,
     false,
     "jxlOption",
     "jxlsave",
     Pages::kFirst,
     "【转换】JPEG-XL...",
     "【检查】jxlsave optional 参数失败",
     &kJxlCodec,
     false,
     {},
     false},
    {"svg",
     kSvg,
     "SVG",
     kEngine,
     kNone,
     true,
     false,
     "",
     "",
     Pages::kFirst,
     "",
     "",
     nullptr,
     true,
     {},
     false},
    {"bmp",
     kBmp,
     "BMP",
     kEngine,
     kNone,
     true,
     false,
     "",
     "",
     Pages::kFirst,
     "",
     "",
     nullptr,
     true,
     {},
     false},
    // Known to intake when a page names it, never looked for.
    {"pdf",
     kPdf,
     "PDF",
     kEngine,
     kNone,
     false,
     false,
     "",
     "",
     Pages::kFirst,
     "",
     "",
     nullptr,
     false,
     {},
     false},
}};

}  // namespace

std::span<const Format> All() { return kFormats; }

const Format* ByExtension(std::string_view ext) {
  for (const Format& f : kFormats) {
    for (std::string_view e : f.extensions) {
      if (e == ext) return &f;
    }
  }
  return nullptr;
}

const Format* ByContent(std::string_view head) {
  for (const Format& f : kFormats) {
    if (f.codec != nullptr && f.codec->looks_like(head)) return &f;
  }
  return nullptr;
}

const Format* ByName(std::string_view name) {
  for (const Format& f : kFormats) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool IsListedExtension(std::string_view ext) {
  const Format* f = ByExtension(ext);
  return f != nullptr && f->listed;
}

bool IsBuiltInExtension(std::string_view ext) {
  const Format* f = ByExtension(ext);
  return f != nullptr && f->decode == Route::kBuiltIn;
}

const Format* EngineWritable(std::string_view name) {
  const Format* f = ByExtension(name);
  return f != nullptr && !f->save_operation.empty() ? f : nullptr;
}

}  // namespace brevalo::formats
