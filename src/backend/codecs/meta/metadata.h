// What an output keeps of its source's metadata (EXIF, XMP, IPTC), read,
// filtered and written again with exiv2 (HEIF and JPEG XL containers are
// read with libheif and libjxl); PNG outputs get their EXIF as an
// eXIf chunk and their XMP as an iTXt chunk, which exiv2 0.27 does not write;
// WebP chunks are written with libwebpmux.
//
// Every function is self-contained and thread-safe (exiv2's XMP toolkit is
// initialised once, with a lock). Damaged input never throws, crashes or
// hangs: what cannot be read is left out and said in `damage`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brevalo::basic::meta {

// The settings' metadata choice: "none" keeps only the colour profile,
// "nolocation" keeps EXIF, XMP and IPTC without any location field, "all"
// keeps everything.
enum class Choice { kNone, kNoLocation, kAll };
// Their names, in the order of Choice.
inline constexpr std::string_view kChoiceNames[] = {"none", "nolocation",
                                                    "all"};

// One of kChoiceNames; the empty text (a settings file from before the
// choice existed) is "none". Anything else is nullopt.
std::optional<Choice> ParseChoice(std::string_view text);
std::string_view ChoiceName(Choice choice);

// The blocks one output receives, in their stored forms: EXIF as a TIFF
// stream (no "Exif\0\0" header), XMP as its packet text, IPTC as IIM
// datasets. Empty text: no such block.
struct Blocks {
  std::string exif;
  std::string xmp;
  std::string iptc;
  bool empty() const { return exif.empty() && xmp.empty() && iptc.empty(); }
};

// What ReadBlocks found: the blocks, and a description of what was damaged
// and left out (empty when nothing was).
struct SourceBlocks {
  Blocks blocks;
  std::string damage;
};

// Reads the metadata of an encoded image (JPEG, PNG, WebP, TIFF with exiv2;
// HEIF and AVIF from their "Exif" and "mime" items, JPEG XL from its "Exif"
// and "xml " boxes; nothing from any other format) for an output re-encoded
// from its pixels: with kNone nothing but an EXIF orientation other than 1
// that the pixels still need (not `pixels_turned`); with kNoLocation every
// location field removed (the EXIF GPS directory, the XMP exif:GPS* and
// place properties, the IPTC place datasets). Every kept EXIF loses its
// thumbnail (it would show the old pixels) and the tags that describe a
// TIFF's own pixels; when `pixels_turned` (the decoder turned the pixels
// upright by the orientation), a kept orientation becomes 1.
SourceBlocks ReadBlocks(std::string_view image, Choice choice,
                        bool pixels_turned);

// The encoded image `encoded` (JPEG, PNG, WebP or TIFF, told by its
// signature) with its EXIF, XMP and IPTC replaced by `blocks`: JPEG in APP1
// (EXIF, XMP) and APP13 (IPTC), PNG in eXIf and an iTXt "XML:com.adobe.xmp"
// (IPTC has no PNG home and is left out), WebP in EXIF and XMP chunks with
// the VP8X flags set (no IPTC either), TIFF in its own directory (whose tags
// that describe its pixels stay). The colour profile and the pixels stay as
// they are. Fails on a format it cannot write (HEIF and AVIF take theirs
// from the encoder).
Result<std::string> Embed(std::string_view encoded, const Blocks& blocks);

// `image` with every location field removed and everything else (orientation
// included) left as it is; for files that are written as they are (the
// engine's outputs, a kept source). What cannot be read is dropped whole, so
// no location can survive in it; `damage` says what.
Result<std::string> RemoveLocation(std::string_view image,
                                   std::string* damage = nullptr);

}  // namespace brevalo::basic::meta
