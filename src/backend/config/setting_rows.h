// The rows of the settings record's own fields that a fresh installation
// and the pages' default plan set: {JSON key, member, default, range or
// choices}, the same rows as an option record's (imagetype/option_rows.h),
// none of them an engine option.
//
// The defaults of a fresh installation and, through the generated
// description, the pages' default plan and their controls read them. The
// output folder (the user's Pictures folder) and the tool path are found
// when the defaults are made, and have no row.
//
// Thread safety: constants and pure functions.
#pragma once

#include <tuple>

#include "backend/codecs/meta/metadata.h"
#include "backend/config/imagetype/option_rows.h"
#include "backend/config/settings.h"
#include "backend/originals/keeper.h"

namespace brevalo::config {

struct SettingRows {
  using R = App;
  static constexpr auto kRows = std::make_tuple(
      imagetype::Text("target", &R::Target, "originType"),
      imagetype::Int("quality", &R::Quality, 80, {},
                     imagetype::Between(1, 100)),
      imagetype::Bool("lossless", &R::Lossless, false),
      imagetype::Text("look", &R::Look, ""),
      imagetype::Text("candidates", &R::Candidates, ""),
      imagetype::Text("prefix", &R::Prefix, ""),
      imagetype::Text("suffix", &R::Suffix, ""),
      imagetype::Bool("overwritetarget", &R::OverwriteTarget, false),
      imagetype::Text("metadata", &R::Metadata, "none", {},
                      basic::meta::kChoiceNames),
      imagetype::Bool("keepDates", &R::KeepDates, false),
      imagetype::Bool("keepAnimations", &R::KeepAnimations, true),
      imagetype::Text("originals", &R::Originals, "trash", {},
                      originals::kChoiceNames),
      imagetype::Int("maxBytes", &R::MaxBytes, 0));
};

// Sets every field that has a row to its default.
inline void SetDefaultSettings(App& app) {
  imagetype::SetFromRows(app, SettingRows::kRows);
}

}  // namespace brevalo::config
