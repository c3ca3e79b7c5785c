// The format registry: one row per image format the program knows, and the
// only place formats are listed. Intake (the extension table, the built-in
// decoders, the folder listing), the output extension, the conversion (size
// budget, metadata, orientation), the engine's argument builders, the
// thumbnails, the MIME types (local file answers, the clipboard, the
// desktop entry), the command line's inputs and targets and, through the
// generated description, the pages all read it.
//
// A format is decoded and encoded by a route: the built-in codecs (which
// also leave the work to the engine when a `vips` path is set), the engine
// only, or not at all. Adding a format is one row, plus its codec when the
// built-in route handles it (docs/ARCHITECTURE.md lists the rest).
//
// The table is a constant; every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "backend/codecs/meta/metadata.h"
#include "backend/picture/animation.h"
#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::config {
struct App;
}

namespace brevalo::formats {

enum class Route {
  kNone,     // not at all
  kBuiltIn,  // the built-in codec (the engine too, when it is set)
  kEngine,   // only the external `vips` tool
};

// Which pages of a source the engine reads when writing this format.
enum class Pages {
  kFirst,      // the tool's default
  kWhenPaged,  // every page ("[n=-1]") when the header names pages
};

// What the check of a source before it is taken in reads.
enum class CheckReads {
  kHead,           // its first bytes
  kWhole,          // the whole stream, within a work slot
  kHeadThenWhole,  // the first bytes, and the whole stream when they fail
};

// How the built-in route reads and writes a format's animations. Every
// function is pure and thread-safe.
struct AnimationCodec {
  // Whether a source holds (or announces) more than one frame.
  bool (*is_animated)(std::string_view data);
  // Every frame; null where only the first is read (APNG).
  Result<image::Animation> (*decode)(std::string_view data);
  // Null when the format's outputs hold one frame. Reads the settings as
  // BuiltInCodec::encode does.
  Result<std::string> (*encode)(const image::Animation& animation,
                                int64_t quality, const config::App& settings,
                                const basic::meta::Blocks& kept);
};

// The built-in codec of a format. Every function is pure and thread-safe.
struct BuiltInCodec {
  // Whether a file's first bytes are this format's (its signature).
  bool (*looks_like)(std::string_view head);
  Result<image::Picture> (*decode)(std::string_view data);
  CheckReads check_reads;
  Status (*check)(std::string_view bytes);
  // Null when the built-in route only reads the format. Reads of settings
  // `Lossless` and what built_in_settings.h takes from the format's record;
  // the quality is given. The output carries `kept` as far as the format
  // holds it (see Format::holds).
  Result<std::string> (*encode)(const image::Picture& picture, int64_t quality,
                                const config::App& settings,
                                const basic::meta::Blocks& kept);
  // Whether decode turns the pixels upright by the file's orientation, so
  // that a kept EXIF orientation must become 1.
  bool upright;
  // Null for a format without animations; decode gives an animation's
  // first frame.
  const AnimationCodec* animation;
};

// The metadata blocks an output of a format holds as this program writes
// it (the built-in codec or the engine). The colour profile is not one of
// them: every output keeps it but those of the engine in GIF, JPEG 2000
// and JPEG XL (vips 8.14 writes none there).
struct Holds {
  bool exif = false;
  bool xmp = false;
  bool iptc = false;
  bool none() const { return !exif && !xmp && !iptc; }
};

// How the settings' quality bears on a format's built-in outputs.
struct Quality {
  // Fewer bytes at a lower quality: the size budget searches it.
  bool lossy = false;
  // The lowest quality its encoder takes (the highest is 100).
  int64_t min = 0;
  // The settings' `lossless` makes its output lossless.
  bool lossless_mode = false;
};

// One format. Rows are written with designated initialisers; a field left
// out is off, empty or null.
struct Format {
  // The format's name: its output extension and its target value.
  std::string_view name = {};
  // The lower-case extensions a source of this format has, the name first,
  // then its aliases ("jpeg" for "jpg").
  std::span<const std::string_view> extensions = {};
  // Its MIME types, the one its outputs are given first ("image/heif",
  // then "image/heic"). The desktop entry, the clipboard and the local file
  // handler's answers take them from here.
  std::span<const std::string_view> mime_types = {};
  // The text the pages show for it as a target ("JPEG").
  std::string_view label = {};
  Route decode = Route::kNone;
  Route encode = Route::kNone;
  // Taken in from drops, folders and the command line (a format intake
  // knows but does not look for is not).
  bool listed = false;
  // Offered as a target (the settings page, `--format`).
  bool target = false;
  Quality quality = {};
  // The settings key of its save option record, "" when it has none; every
  // option record of the settings is one row's (checked when this builds).
  std::string_view option_key = {};
  // The engine's save operation, "" when the engine does not write it.
  std::string_view save_operation = {};
  Pages pages = Pages::kFirst;
  // The engine's log lines: when it builds an argument list, and when the
  // help query of the save operation fails.
  std::string_view convert_log = {};
  std::string_view help_failure_log = {};
  // The built-in codec; null unless a route is kBuiltIn. Its `upright` says
  // whether the built-in decoder turns the pixels by the EXIF orientation.
  const BuiltInCodec* codec = nullptr;
  // Whether the container itself says how the pixels are turned, so that
  // every reader (the engine too) shows them upright and a kept EXIF
  // orientation must become 1; null when it never does.
  bool (*container_turns)(std::string_view source) = nullptr;
  // Whether the web views (WebKitGTK, Chromium) show it themselves.
  bool web_viewable = false;
  Holds holds = {};
  // Whether the program rewrites the metadata of a written output itself
  // (basic::meta::Embed and RemoveLocation take it), as it does after the
  // engine's save.
  bool rewritable = false;
  // Whether the engine reads all of a source's metadata blocks (vips 8.14
  // reads no EXIF from a TIFF or JPEG XL, no XMP from a HEIF).
  bool engine_reads_metadata = false;
  // The small copy the pages are shown of a source of this format; null
  // for a WebP at the thumbnail quality.
  Result<std::string> (*thumbnail)(const image::Picture& small) = nullptr;
};

// The MIME type a format's outputs are given.
inline std::string_view MimeType(const Format& format) {
  return format.mime_types.empty()
             ? std::string_view("application/octet-stream")
             : format.mime_types.front();
}

// Every row, in the order formats are offered.
std::span<const Format> All();

// The row whose extensions hold ext exactly (lower case), or null.
const Format* ByExtension(std::string_view ext);

// The row of the built-in codec whose signature head starts with, or null.
// A signature reads at most the first kSignatureBytes bytes.
const Format* ByContent(std::string_view head);
inline constexpr size_t kSignatureBytes = 32;

// The row named name exactly, or null.
const Format* ByName(std::string_view name);

// The row one of whose MIME types is mime exactly (lower case), or null.
const Format* ByMimeType(std::string_view mime);

// The MIME types of every listed format, in row order, each followed by
// ";" (a desktop entry's MimeType list).
std::string ListedMimeTypes();

// Whether ext is listed (taken in) / read by the built-in codecs.
bool IsListedExtension(std::string_view ext);
bool IsBuiltInExtension(std::string_view ext);

// The row the engine writes for target name (an extension: "jpeg" is
// written as "jpg" is), or null (a target the engine does not write, or no
// format at all).
const Format* EngineWritable(std::string_view name);

}  // namespace brevalo::formats
