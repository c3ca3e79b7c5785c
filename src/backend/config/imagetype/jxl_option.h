// Save options of the external tool for JPEG XL outputs: the record and its
// rows (option_rows.h). Default-constructed it holds zero values (what a
// settings file without the key decodes to); Defaults() gives the values of
// a fresh installation.
#pragma once

#include <cstdint>
#include <string>

#include "backend/config/imagetype/option_rows.h"

namespace brevalo::imagetype {

struct JxlOption {
  int64_t Q = 0;
  int64_t Tier = 0;
  double Distance = 0;
  int64_t Effort = 0;
  bool Lossless = false;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static JxlOption Defaults();
  friend bool operator==(const JxlOption&, const JxlOption&) = default;
};

template <>
struct OptionRows<JxlOption> {
  using R = JxlOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "JxlOption";
  static constexpr auto kRows = std::make_tuple(
      Int("q", &R::Q, 75, Tool("Q", kNumber, 5), Between(1, 100)),
      BuiltIn(
          Int("tier", &R::Tier, 2, Tool("tier", kNumber, 1), Between(0, 4))),
      Real("distance", &R::Distance, 2.0, Tool("distance", kReal, 2)),
      BuiltIn(Int("effort", &R::Effort, 9, Tool("effort", kNumber, 3),
                  Between(1, 9))),
      BuiltIn(
          Bool("lossless", &R::Lossless, false, Tool("lossless", kSwitch, 4))),
      Text("keep", &R::Keep, "none", Tool("keep", kText, 6), kKeepChoices),
      Text("background", &R::Background, ""),
      Int("page_height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

inline JxlOption JxlOption::Defaults() { return DefaultsFromRows<JxlOption>(); }

}  // namespace brevalo::imagetype
