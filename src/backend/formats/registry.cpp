/*
 * Holds the table that ties each picture format to its names, routes, codec and small-copy
 * encoder, and answers lookups in it. A codec entry wraps a format's own functions in one common
 * shape: its encoder takes the picture, the quality, all settings and the metadata blocks to keep,
 * and picks its own option record from the settings. The lookups walk the table from the top and
 * hand out pointers into it, which stay valid for the whole run. A compile-time check keeps the
 * table and the settings' option records in step.
 */
#include "backend/formats/registry.h"

#include <array>
#include <string>
#include <tuple>
#include <type_traits>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/heif/heif.h"
#include "backend/codecs/heif/heif_write.h"
#include "backend/codecs/jp2k/jp2k.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/jxl/jxl.h"
#include "backend/codecs/jxl/jxl_write.h"
#include "backend/codecs/meta/metadata.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "backend/codecs/png/png_palette.h"
#include "backend/codecs/tiff/tiff.h"
#include "backend/codecs/tiff/tiff_write.h"
#include "backend/codecs/webp/webp.h"
#include "backend/codecs/webp/webp_anim.h"
#include "backend/config/settings.h"
#include "backend/config/settings_schema.h"
#include "backend/formats/built_in_settings.h"

namespace brevalo::formats {
namespace {

using Ext = std::string_view;
using basic::meta::Blocks;

// An encoded output with the kept blocks written into it.
Result<std::string> WithBlocks(Result<std::string> encoded,
                               const Blocks& kept) {
  // A failed encode passes through with its error, which also makes the dereference below valid.
  // With nothing to keep, the encoder's bytes are returned untouched. A failure to embed becomes
  // the result, so the output is not returned without its blocks.
  if (!encoded || kept.empty()) return encoded;
  return basic::meta::Embed(*encoded, kept);
}

// Extensions are written in lower case and without the dot, because ByExtension compares them
// exactly. No extension stands in two lists, so the order of the rows does not matter for that
// lookup.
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
      // One encoder serves both modes here, with s.Lossless as an argument, whereas the still WebP
      // codec below calls a separate function for lossless mode.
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
      // The kept blocks go into the encoder call itself instead of through WithBlocks, so there is
      // no second pass over the finished file. The tuning is given q as well, as the other AVIF
      // encoder below does.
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
      // Lossless mode is not passed on: the GIF encoder gets only the quality and the GIF option's
      // settings. The blocks parameter has no name because it is dropped.
      return basic::gif::EncodeGIFAnimation(a, q, GifSettingsOf(s.GifOption));
    },
};
// An APNG is read as its first frame (libpng's picture).
const AnimationCodec kApngAnimation{basic::png::IsAPNG, nullptr, nullptr};

// The initialisers are positional, so their order must follow the members of BuiltInCodec: the
// test of the first bytes, the decoder, how much the header check reads, that check, the encoder,
// a flag and the animation codec. Swapping two entries of the same function type would still
// compile.
const BuiltInCodec kJpegCodec{
    basic::jpeg::LooksLikeJPEG,
    [](std::string_view d) { return basic::jpeg::DecodeJPEG(d); },
    CheckReads::kHeadThenWhole,
    [](std::string_view d) { return basic::jpeg::CheckJPEGHeader(d); },
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) {
      // s.Lossless is not consulted for JPEG; the quality alone goes to the encoder, along with
      // the settings made from the JPEG option.
      return WithBlocks(
          basic::jpeg::EncodeJPEG(p, q, JpegSettingsOf(s.JpgOption, q)), kept);
    },
    true,
    nullptr,
};
// Every sample kept at quality 100 and in lossless mode, a palette below
// (never larger than the lossless file), both at the PNG option's effort;
// the palette with its dither and bit depth. A settings file from before
// these options holds zeros: the defaults.
Result<std::string> PngOutput(const image::Picture& p, int64_t q,
                              const config::App& s) {
  const imagetype::PngOption& png = s.PngOption;
  // Zero or less counts as unset: a stored effort of 0 becomes 7, while 3 stays 3. The same value
  // is used by both branches below.
  const int64_t effort = png.Effort > 0 ? png.Effort : 7;
  // Quality 100 takes the lossless path even outside lossless mode, so the palette encoder sees
  // only qualities below 100.
  if (s.Lossless || q >= 100) return basic::png::EncodeLosslessPNG(p, effort);
  basic::png::PaletteOptions options;
  options.quality = q;
  options.dither = png.Dither;
  // A bit depth of 0 must not overwrite the default that PaletteOptions brings. With quality 80,
  // effort 0 and bit depth 0, the palette encoder thus gets quality 80, effort 7 and its own
  // default depth.
  if (png.Bitdepth > 0) options.bitdepth = png.Bitdepth;
  options.effort = effort;
  return basic::png::EncodePalettePNG(p, options);
}

const BuiltInCodec kPngCodec{
    basic::png::LooksLikePNG,
    [](std::string_view d) { return basic::png::DecodePNG(d); },
    CheckReads::kHead,
    [](std::string_view d) { return basic::png::CheckPNGHeader(d); },
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) { return WithBlocks(PngOutput(p, q, s), kept); },
    false,
    &kApngAnimation,
};
// Lossless mode: exact lossless at the WebP option's effort.
const BuiltInCodec kWebpCodec{
    basic::webp::LooksLikeWebP,
    [](std::string_view d) { return basic::webp::DecodeWebP(d); },
    CheckReads::kHead,
    [](std::string_view d) { return basic::webp::CheckWebPHeader(d); },
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) {
      // q has no part in this branch. The lossy branch passes false for the encoder's lossless
      // argument, so the two modes never mix in one call.
      if (s.Lossless) {
        return WithBlocks(
            basic::webp::EncodeWebpLossless(p, s.WebpOption.Effort), kept);
      }
      return WithBlocks(
          basic::webp::EncodeWebp(p, q, false, WebpSettingsOf(s.WebpOption)),
          kept);
    },
    false,
    &kWebpAnimation,
};
// The still-picture side of GIF uses the same GifSettingsOf as the animation codec it points to,
// so a change to the option mapping reaches both.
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
      // The brand decides between this codec and kAvifCodec. The two tests are exact opposites for
      // a HEIF container, so a file matches one of them and never both, whichever row comes first.
      return basic::heif::LooksLikeHEIF(h) && !basic::heif::IsAVIFBrand(h);
    },
    [](std::string_view d) { return basic::heif::DecodeHEIF(d); },
    CheckReads::kWhole,
    [](std::string_view d) { return basic::heif::CheckHEIFHeader(d); },
    // IPTC has no place in a HEIF.
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) -> Result<std::string> {
      // The settings can be refused: a Compression of "avc", for example, has no built-in encoder.
      // The error is returned before any encoding starts. The lambda spells out its return type
      // because the two returns below differ in type.
      auto settings = HeifSettingsOf(s.HeifOption, s.Lossless, q);
      if (!settings) return Fail(settings.error());
      return basic::heif::EncodeHEIF(p, q, *settings, {kept.exif, kept.xmp});
    },
    true,
    nullptr,
};
// AVIF is read by the HEIF decoder and header check but written by the AVIF encoder, so a change
// to HEIF decoding affects both formats.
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
// The header is tried on the first part of the file and, as the mode's name says, on the whole
// after that; JPEG uses the same mode.
const BuiltInCodec kJxlCodec{
    basic::jxl::LooksLikeJXL,
    [](std::string_view d) { return basic::jxl::DecodeJXL(d); },
    CheckReads::kHeadThenWhole,
    [](std::string_view d) { return basic::jxl::CheckJXLHeader(d); },
    // Its outputs hold no metadata (see the row's `holds`).
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks&) {
      // Lossless reaches the encoder through the settings, which set it when either lossless mode
      // or the JPEG XL option asks for it.
      return basic::jxl::EncodeJXL(p, q,
                                   JxlSettingsOf(s.JxlOption, s.Lossless));
    },
    true,
    nullptr,
};
// A TIFF's directories may sit anywhere in the file.
const BuiltInCodec kTiffCodec{
    basic::tiff::LooksLikeTIFF,
    [](std::string_view d) { return basic::tiff::DecodeTIFF(d); },
    CheckReads::kWhole,
    [](std::string_view d) { return basic::tiff::CheckTIFFHeader(d); },
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks& kept) {
      // Lossless mode is not handed over here: TiffSettingsOf reads only the TIFF option's own
      // Lossless. The row for TIFF likewise declares no lossless_mode.
      return WithBlocks(
          basic::tiff::EncodeTIFF(p, q, TiffSettingsOf(s.TiffOption)), kept);
    },
    true,
    nullptr,
};
// The headers are read whole (a JP2's boxes come before its codestream).
const BuiltInCodec kJp2Codec{
    basic::jp2k::LooksLikeJP2,
    [](std::string_view d) { return basic::jp2k::DecodeJP2(d); },
    CheckReads::kWhole,
    [](std::string_view d) { return basic::jp2k::CheckJP2Header(d); },
    // Its outputs hold no metadata (see the row's `holds`).
    [](const image::Picture& p, int64_t q, const config::App& s,
       const Blocks&) {
      // As with JPEG XL, either lossless mode or the option's own flag makes the output lossless.
      // The animation member is left out of this entry and keeps its default.
      return basic::jp2k::EncodeJP2(p, q,
                                    Jp2SettingsOf(s.Jp2kOption, s.Lossless));
    },
    false,
};

using Mime = std::string_view;
// ByMimeType matches these texts exactly, and ListedMimeTypes writes out every entry of a listed
// row. HEIF has two, so both "image/heif" and "image/heic" lead to the same row.
constexpr Mime kWebpMime[] = {"image/webp"};
constexpr Mime kJpgMime[] = {"image/jpeg"};
constexpr Mime kPngMime[] = {"image/png"};
constexpr Mime kGifMime[] = {"image/gif"};
constexpr Mime kTiffMime[] = {"image/tiff"};
constexpr Mime kHeifMime[] = {"image/heif", "image/heic"};
constexpr Mime kAvifMime[] = {"image/avif"};
constexpr Mime kJp2Mime[] = {"image/jp2"};
constexpr Mime kJxlMime[] = {"image/jxl"};
constexpr Mime kSvgMime[] = {"image/svg+xml"};
constexpr Mime kBmpMime[] = {"image/bmp"};
constexpr Mime kPdfMime[] = {"application/pdf"};

// The small copies the pages show: a JPEG or PNG source stays its own
// format, any other becomes a WebP.
constexpr int64_t kThumbnailQuality = 80;
// Encoded with the codec's default settings, not the user's JPEG option, so a changed save option
// does not alter the copies the pages show.
Result<std::string> JpegThumbnail(const image::Picture& small) {
  return basic::jpeg::EncodeJPEG(small, kThumbnailQuality);
}
// No lossy pre-pass: its dither costs bytes on small pictures.
Result<std::string> PngThumbnail(const image::Picture& small) {
  // The second argument is the effort; 1 is also what MakeViewableCopy uses for its PNG.
  return basic::png::EncodeLosslessPNG(small, 1);
}
// WebP can carry an alpha channel, so one function serves sources with and without transparency.
// The false keeps the encoding lossy.
Result<std::string> WebpThumbnail(const image::Picture& small) {
  return basic::webp::EncodeWebp(small, kThumbnailQuality, false);
}

// HEIF's rotation and mirroring boxes; a JPEG XL header's orientation is
// always applied.
bool HeifTurns(std::string_view source) {
  // Serves both the heif and the avif row, as the two share a container. It looks only for the
  // boxes and does not turn anything itself.
  return basic::heif::HasTransform(source);
}
// Ignores its argument, but keeps the signature of HeifTurns so that both fit the container_turns
// member.
bool AlwaysTurns(std::string_view) { return true; }

// Rows from webp to jxl use this route for both reading and writing, and each of them names a
// codec, an option key and a save operation.
constexpr Route kBuiltIn = Route::kBuiltIn;
// The svg, bmp and pdf rows use this for reading only. They leave out the codec and the save
// operation, so ByContent skips them and EngineWritable refuses them.
constexpr Route kEngine = Route::kEngine;

// The engine (vips 8.14) writes no metadata into GIF, JPEG 2000 and JPEG
// XL, and no EXIF into TIFF: the program adds it there.
constexpr std::array kFormats{
    Format{
        .name = "webp",
        .extensions = kWebp,
        .mime_types = kWebpMime,
        .label = "WebP",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .quality = {.lossy = true, .min = 0, .lossless_mode = true},
        .option_key = "webpOption",
        .save_operation = "webpsave",
        .pages = Pages::kWhenPaged,
        .convert_log = "【转换】WebP...",
        .help_failure_log = "【检查】webpsave optional 参数失败",
        .codec = &kWebpCodec,
        .web_viewable = true,
        .holds = {.exif = true, .xmp = true},
        .rewritable = true,
        .engine_reads_metadata = true,
        .thumbnail = WebpThumbnail,
    },
    Format{
        .name = "jpg",
        .extensions = kJpg,
        .mime_types = kJpgMime,
        .label = "JPEG",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .quality = {.lossy = true, .min = 1},
        .option_key = "jpgOption",
        .save_operation = "jpegsave",
        .convert_log = "【转换】JPEG...",
        .help_failure_log = "【检查】jpegsave optional 参数失败",
        .codec = &kJpegCodec,
        .web_viewable = true,
        .holds = {.exif = true, .xmp = true, .iptc = true},
        .rewritable = true,
        .engine_reads_metadata = true,
        .thumbnail = JpegThumbnail,
    },
    Format{
        .name = "png",
        .extensions = kPng,
        .mime_types = kPngMime,
        .label = "PNG",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .quality = {.lossless_mode = true},
        .option_key = "pngOption",
        .save_operation = "pngsave",
        .convert_log = "【转换】PNG...",
        .help_failure_log = "【检查】pngsave optional 参数失败",
        .codec = &kPngCodec,
        .web_viewable = true,
        .holds = {.exif = true, .xmp = true},
        .rewritable = true,
        .engine_reads_metadata = true,
        .thumbnail = PngThumbnail,
    },
    Format{
        .name = "gif",
        .extensions = kGif,
        .mime_types = kGifMime,
        .label = "GIF",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .option_key = "gifOption",
        .save_operation = "gifsave",
        .pages = Pages::kWhenPaged,
        .convert_log = "【转换】GIF...",
        .help_failure_log = "【检查】gifsave optional 参数失败",
        .codec = &kGifCodec,
        .web_viewable = true,
        .thumbnail = WebpThumbnail,
    },
    Format{
        .name = "tiff",
        .extensions = kTiff,
        .mime_types = kTiffMime,
        .label = "TIFF",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .option_key = "tiffOption",
        .save_operation = "tiffsave",
        .convert_log = "【转换】TIFF...",
        .help_failure_log = "【检查】tiffsave optional 参数失败",
        .codec = &kTiffCodec,
        .holds = {.exif = true, .xmp = true, .iptc = true},
        .rewritable = true,
        .thumbnail = WebpThumbnail,
    },
    Format{
        .name = "heif",
        .extensions = kHeif,
        .mime_types = kHeifMime,
        .label = "HEIF",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .quality = {.lossy = true, .min = 0, .lossless_mode = true},
        .option_key = "heifOption",
        .save_operation = "heifsave",
        .convert_log = "【转换】HEIF...",
        .help_failure_log = "【检查】heifsave optional 参数失败",
        .codec = &kHeifCodec,
        .container_turns = HeifTurns,
        .holds = {.exif = true, .xmp = true},
        .thumbnail = WebpThumbnail,
    },
    // The tool picks AV1 from the destination's ".avif" ending.
    Format{
        .name = "avif",
        .extensions = kAvif,
        .mime_types = kAvifMime,
        .label = "AVIF",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .quality = {.lossy = true, .min = 0, .lossless_mode = true},
        .option_key = "avifOption",
        .save_operation = "heifsave",
        .convert_log = "【转换】Avif...",
        .help_failure_log = "【检查】Avifsave optional 参数失败",
        .codec = &kAvifCodec,
        .container_turns = HeifTurns,
        .web_viewable = true,
        .holds = {.exif = true, .xmp = true},
        .thumbnail = WebpThumbnail,
    },
    Format{
        .name = "jp2",
        .extensions = kJp2,
        .mime_types = kJp2Mime,
        .label = "JP2K",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .quality = {.lossy = true, .min = 1, .lossless_mode = true},
        .option_key = "jp2kOption",
        .save_operation = "jp2ksave",
        .convert_log = "【转换】JPEG2000...",
        .help_failure_log = "【检查】jp2ksave optional 参数失败",
        .codec = &kJp2Codec,
        .thumbnail = WebpThumbnail,
    },
    Format{
        .name = "jxl",
        .extensions = kJxl,
        .mime_types = kJxlMime,
        .label = "JXL",
        .decode = kBuiltIn,
        .encode = kBuiltIn,
        .listed = true,
        .target = true,
        .quality = {.lossy = true, .min = 0, .lossless_mode = true},
        .option_key = "jxlOption",
        .save_operation = "jxlsave",
        .convert_log = "【转换】JPEG-XL...",
        .help_failure_log = "【检查】jxlsave optional 参数失败",
        .codec = &kJxlCodec,
        .container_turns = AlwaysTurns,
        .thumbnail = WebpThumbnail,
    },
    Format{
        .name = "svg",
        .extensions = kSvg,
        .mime_types = kSvgMime,
        .label = "SVG",
        .decode = kEngine,
        .listed = true,
        .web_viewable = true,
    },
    Format{
        .name = "bmp",
        .extensions = kBmp,
        .mime_types = kBmpMime,
        .label = "BMP",
        .decode = kEngine,
        .listed = true,
        .web_viewable = true,
    },
    // Known to intake when a page names it, never looked for.
    Format{
        .name = "pdf",
        .extensions = kPdf,
        .mime_types = kPdfMime,
        .label = "PDF",
        .decode = kEngine,
    },
};

// Every option record of the settings is one row's, and every row's option
// key names one of them.
constexpr bool OptionRecordsAreRows() {
  // Counts the option records among the settings' fields, and then the rows that have an option
  // key. It runs entirely at compile time, so a mismatch stops the build.
  size_t records = 0;
  bool named = true;
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using T = typename std::decay_t<decltype(f)>::Type;
          // The same test as in DescribeOptions: a field is an option record when its type has an
          // OptionRows table. Plain fields are not counted.
          if constexpr (requires { imagetype::OptionRows<T>::kRows; }) {
            ++records;
            bool found = false;
            for (const Format& row : kFormats) found |= row.option_key == f.key;
            // One record without a row makes this false for good, even if later records are found.
            named = named && found;
          }
        };
        (one(field), ...);
      },
      json::JsonSchema<config::App>::kFields);
  size_t rows = 0;
  for (const Format& row : kFormats) rows += row.option_key.empty() ? 0 : 1;
  // Both halves are needed. A new record without a row, or a misspelt key in a row, makes named
  // false. An extra row with an unknown key leaves named true but gives, say, 10 rows against 9
  // records.
  return named && rows == records;
}
static_assert(OptionRecordsAreRows(),
              "an option record of the settings has no row, or a row's "
              "option key names no record");

}  // namespace

// In table order, which Describe keeps in its output. The array has static storage, so the span
// and pointers into it can be held.
std::span<const Format> All() { return kFormats; }

// The caller must pass the extension in lower case and without its dot: "jpeg" finds the jpg row,
// while "JPEG" and ".jpeg" find none. An empty text finds none either.
const Format* ByExtension(std::string_view ext) {
  for (const Format& f : kFormats) {
    for (std::string_view e : f.extensions) {
      if (e == ext) return &f;
    }
  }
  return nullptr;
}

// The first row whose codec accepts the bytes wins, so a codec's test must not accept another
// format's files. Since svg, bmp and pdf have no codec, their files give a null result here, and
// callers need another way to tell them, such as the extension.
const Format* ByContent(std::string_view head) {
  for (const Format& f : kFormats) {
    if (f.codec != nullptr && f.codec->looks_like(head)) return &f;
  }
  return nullptr;
}

// Matches the row's one name, not its extensions: "jpeg" and "tif" give null here although
// ByExtension finds rows for them.
const Format* ByName(std::string_view name) {
  for (const Format& f : kFormats) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The text must be the bare type in lower case; one with parameters after a semicolon matches
// nothing.
const Format* ByMimeType(std::string_view mime) {
  for (const Format& f : kFormats) {
    for (std::string_view m : f.mime_types) {
      if (m == mime) return &f;
    }
  }
  return nullptr;
}

// Gives the types in table order, each followed by a semicolon, the last one too:
// "image/webp;image/jpeg;" and so on. The pdf row does not set listed, so its type is absent.
std::string ListedMimeTypes() {
  std::string list;
  for (const Format& f : kFormats) {
    if (!f.listed) continue;
    for (std::string_view m : f.mime_types) {
      list += m;
      list += ';';
    }
  }
  return list;
}

// An unknown extension and a known but unlisted one both give false, so "pdf" cannot be told from
// a made-up ending here.
bool IsListedExtension(std::string_view ext) {
  const Format* f = ByExtension(ext);
  return f != nullptr && f->listed;
}

// Looks at the decoding route only: "heic" gives true, "svg" false. It says nothing about whether
// the format can be written.
bool IsBuiltInExtension(std::string_view ext) {
  const Format* f = ByExtension(ext);
  return f != nullptr && f->decode == Route::kBuiltIn;
}

// The argument is looked up as an extension, so "tif" and "jpeg" work as well as "tiff" and "jpg".
// A row without a save operation, such as svg, gives null just as an unknown name does.
const Format* EngineWritable(std::string_view name) {
  const Format* f = ByExtension(name);
  return f != nullptr && !f->save_operation.empty() ? f : nullptr;
}

}  // namespace brevalo::formats
