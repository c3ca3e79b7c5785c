// The settings record (every user setting of the program), the size record of
// a resized variant and the preset records.
//
// Plain value records. Default-constructed they hold zero values, which is what
// a settings file decodes a missing key to; the defaults of a fresh
// installation are built by the settings service. The settings service owns
// the one current record and replaces it whole; readers hold a
// std::shared_ptr<const App> and never see a record change under them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/config/imagetype/avif_option.h"
#include "backend/config/imagetype/gif_option.h"
#include "backend/config/imagetype/heif_option.h"
#include "backend/config/imagetype/jp2k_option.h"
#include "backend/config/imagetype/jpg_option.h"
#include "backend/config/imagetype/jxl_option.h"
#include "backend/config/imagetype/png_option.h"
#include "backend/config/imagetype/tiff_option.h"
#include "backend/config/imagetype/webp_option.h"

namespace brevalo::config {

// Wanted dimensions of a variant; 0 or less follows the image's aspect ratio.
struct Rect {
  int64_t Height = 0;  // written only when not 0
  int64_t Width = 0;   // written only when not 0

  // The size label: width, "x", height in decimal ("800x600").
  std::string String() const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Resize strategies of a size entry.
enum Strategy : int64_t { kFill = 0, kFit = 1, kSmartCrop = 2 };

// One size entry of the settings: a rect and its strategy.
struct Size : Rect {
  int64_t Strategy = 0;  // always written
  std::string String() const { return Rect::String(); }
  friend bool operator==(const Size&, const Size&) = default;
};

// Preset records: stored for the pages, read by no backend part. Every key is
// left out of the JSON when its value is false, 0, empty text or empty list.
struct Filter {
  std::string name;
  std::string argsType;
  std::string args;
  friend bool operator==(const Filter&, const Filter&) = default;
};

struct Group {
  bool enable = false;
  std::string name;
  std::vector<Filter> filters;
  friend bool operator==(const Group&, const Group&) = default;
};

// One preset: a single plan, despite the plural name.
struct Plans {
  bool isDefault = false;
  bool enable = false;
  std::string name;
  std::string version;
  std::vector<Group> groups;
  friend bool operator==(const Plans&, const Plans&) = default;
};

// The settings record, fields in declaration order (JSON keys in comments).
// Not the application object of the same name (brevalo::App, app/app.h).
struct App {
  std::string OutDir;                // outDir
  bool OverwriteTarget = false;      // overwritetarget
  std::string Target;                // target: "originType" or a format name
  std::string Prefix;                // prefix
  std::string Suffix;                // suffix
  std::vector<Size> Sizes;           // sizes (null when empty)
  std::string Version;               // version
  std::string LibvipsCmdPath;        // libvipscmdpath: empty = built-in route
  std::vector<config::Plans> Plans;  // plans (null when empty)
  int64_t MaxBytes = 0;              // maxBytes
  int64_t Quality = 0;               // quality
  bool Lossless = false;             // lossless: no output pixel changes
  // metadata: what outputs keep of the source's metadata, "none" (only the
  // colour profile), "nolocation" or "all"; "" (a file from before the
  // setting) reads as "none".
  std::string Metadata;
  bool KeepDates = false;  // keepDates: outputs get the source's file times
  // keepAnimations: an animated source becomes an animated output where the
  // target holds animations (WebP, AVIF, GIF); off, or for another target,
  // the output holds its first frame. On when a file from before the
  // setting leaves it out.
  bool KeepAnimations = true;
  // originals: what becomes of a source its output replaces (overwrite
  // mode), "trash", "backup" or "replace" (originals/keeper.h); "" (a file
  // from before the setting) reads as "trash".
  std::string Originals;
  // look: the visual target every output's quality is searched for
  // (look/target.h: "visually-lossless", "high", "good" or a SSIMULACRA 2
  // score); "" (the default, and a file from before the setting) searches
  // nothing and the quality applies.
  std::string Look;
  // candidates: with target "best", the formats each picture is searched
  // in, the smallest output kept ("webp,avif"); "" reads as WebP and AVIF.
  std::string Candidates;
  imagetype::JpgOption JpgOption;
  imagetype::PngOption PngOption;
  imagetype::WebpOption WebpOption;
  imagetype::GifOption GifOption;
  imagetype::Jp2kOption Jp2kOption;
  imagetype::TiffOption TiffOption;
  imagetype::AvifOption AvifOption;
  imagetype::HeifOption HeifOption;
  imagetype::JxlOption JxlOption;

  friend bool operator==(const App&, const App&) = default;
};

// Sets the nine format option records of `app` to their defaults, as a
// fresh installation has them.
void SetDefaultFormatOptions(App& app);

}  // namespace brevalo::config
