// JSON tables of the settings record, the size record and the preset
// records: key, member and kind of every field, in declaration order.
// Encoding and decoding are derived from these tables (common/json_codec.h).
//
// The settings record's top-level keys are written in ascending byte order;
// the other records keep their field order. Size records leave out a zero
// width or height; preset records leave out every empty field.
#pragma once

#include <tuple>

#include "backend/common/json_codec.h"
#include "backend/config/imagetype/json_schema.h"
#include "backend/config/settings.h"

namespace brevalo::json {

// Height and Width are inherited from Rect; their member pointers convert implicitly to pointers
// into Size, so one flat table covers both levels.
template <>
struct JsonSchema<config::Size> {
  using R = config::Size;
  static constexpr std::string_view kName = "size";
  // Strategy carries no kOmitEmpty because 0 is a real choice, kFill. A Size with Width 800,
  // Height 0 and Strategy 0 is written with only "width" and "strategy".
  static constexpr auto kFields =
      std::make_tuple(JsonField<R, int64_t>{"height", &R::Height, kOmitEmpty},
                      JsonField<R, int64_t>{"width", &R::Width, kOmitEmpty},
                      JsonField<R, int64_t>{"strategy", &R::Strategy});
};

template <>
struct JsonSchema<config::Filter> {
  using R = config::Filter;
  static constexpr std::string_view kName = "Filter";
  // Leaving out an empty text loses nothing: a default-constructed Filter holds the same empty
  // text for the missing key.
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, std::string>{"name", &R::name, kOmitEmpty},
      JsonField<R, std::string>{"argsType", &R::argsType, kOmitEmpty},
      JsonField<R, std::string>{"args", &R::args, kOmitEmpty});
};

template <>
struct JsonSchema<config::Group> {
  using R = config::Group;
  static constexpr std::string_view kName = "Group";
  // A disabled group has no "enable" key at all, so a reader of the JSON must take its absence as
  // false. The elements of "filters" follow the Filter table above.
  static constexpr auto kFields =
      std::make_tuple(JsonField<R, bool>{"enable", &R::enable, kOmitEmpty},
                      JsonField<R, std::string>{"name", &R::name, kOmitEmpty},
                      JsonField<R, std::vector<config::Filter>>{
                          "filters", &R::filters, kOmitEmpty});
};

template <>
struct JsonSchema<config::Plans> {
  using R = config::Plans;
  static constexpr std::string_view kName = "Plans";
  // Both flags default to false in the record, so a missing "isDefault" or "enable" and a stored
  // false mean the same.
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, bool>{"isDefault", &R::isDefault, kOmitEmpty},
      JsonField<R, bool>{"enable", &R::enable, kOmitEmpty},
      JsonField<R, std::string>{"name", &R::name, kOmitEmpty},
      JsonField<R, std::string>{"version", &R::version, kOmitEmpty},
      JsonField<R, std::vector<config::Group>>{"groups", &R::groups,
                                               kOmitEmpty});
};

template <>
struct JsonSchema<config::App> {
  using R = config::App;
  static constexpr std::string_view kName = "App";
  // With sorted keys, the order of kFields does not show in the output: "outDir" stands first
  // below but is written after "originals".
  static constexpr bool kSortKeys = true;
  // The table also serves the engine: WriterFor in engine/builders.cpp walks it to find the option
  // record whose key equals a format's option_key, and throws std::logic_error when none matches.
  // Renaming an option key here therefore breaks the construction of Builders as well as stored
  // settings, unless the registry changes with it. "keepAnimations" must be written even when
  // false, since the member starts as true and a missing key would turn it back on. "look" and
  // "candidates" can be left out when empty, because their members start as empty text.
  static constexpr auto kFields = std::make_tuple(
      JsonField<R, std::string>{"outDir", &R::OutDir},
      JsonField<R, bool>{"overwritetarget", &R::OverwriteTarget},
      JsonField<R, std::string>{"target", &R::Target},
      JsonField<R, std::string>{"prefix", &R::Prefix},
      JsonField<R, std::string>{"suffix", &R::Suffix},
      JsonField<R, std::vector<config::Size>>{"sizes", &R::Sizes},
      JsonField<R, std::string>{"version", &R::Version},
      JsonField<R, std::string>{"libvipscmdpath", &R::LibvipsCmdPath},
      JsonField<R, std::vector<config::Plans>>{"plans", &R::Plans},
      JsonField<R, int64_t>{"maxBytes", &R::MaxBytes},
      JsonField<R, int64_t>{"quality", &R::Quality},
      JsonField<R, bool>{"lossless", &R::Lossless},
      JsonField<R, std::string>{"metadata", &R::Metadata},
      JsonField<R, bool>{"keepDates", &R::KeepDates},
      JsonField<R, bool>{"keepAnimations", &R::KeepAnimations},
      JsonField<R, std::string>{"originals", &R::Originals},
      JsonField<R, std::string>{"look", &R::Look, kOmitEmpty},
      JsonField<R, std::string>{"candidates", &R::Candidates, kOmitEmpty},
      JsonField<R, imagetype::JpgOption>{"jpgOption", &R::JpgOption},
      JsonField<R, imagetype::PngOption>{"pngOption", &R::PngOption},
      JsonField<R, imagetype::WebpOption>{"webpOption", &R::WebpOption},
      JsonField<R, imagetype::GifOption>{"gifOption", &R::GifOption},
      JsonField<R, imagetype::Jp2kOption>{"jp2kOption", &R::Jp2kOption},
      JsonField<R, imagetype::TiffOption>{"tiffOption", &R::TiffOption},
      JsonField<R, imagetype::AvifOption>{"avifOption", &R::AvifOption},
      JsonField<R, imagetype::HeifOption>{"heifOption", &R::HeifOption},
      JsonField<R, imagetype::JxlOption>{"jxlOption", &R::JxlOption});
};

}  // namespace brevalo::json
