// Save options for JPEG outputs (the external tool's, some also read by the
// built-in encoder): the record and its
// rows (option_rows.h). Default-constructed it holds zero values (what a
// settings file without the key decodes to); Defaults() gives the values of
// a fresh installation.
#pragma once

#include <cstdint>
#include <string>

#include "backend/config/imagetype/option_rows.h"

namespace brevalo::imagetype {

struct JpgOption {
  int64_t Q = 0;
  bool Interlace = false;
  bool OptimizeCoding = false;
  bool TrellisQuant = false;
  bool OvershootDeringing = false;
  bool OptimizeScans = false;
  int64_t QuantTable = 0;
  int64_t RestartInterval = 0;
  std::string SubsampleMode;
  std::string Keep;
  std::string Background;
  int64_t PageHeight = 0;
  std::string Profile;

  static JpgOption Defaults();
  friend bool operator==(const JpgOption&, const JpgOption&) = default;
};

template <>
struct OptionRows<JpgOption> {
  using R = JpgOption;
  using enum ToolForm;
  static constexpr std::string_view kName = "JpgOption";
  static constexpr auto kRows = std::make_tuple(
      Int("q", &R::Q, 75, Tool("Q", kNumber, 1), Between(1, 100)),
      BuiltIn(Bool("interlace", &R::Interlace, false,
                   Tool("interlace", kSwitch, 3))),
      BuiltIn(Bool("optimize_coding", &R::OptimizeCoding, true,
                   Tool("optimize-coding", kSwitch, 4))),
      BuiltIn(Bool("trellis_quant", &R::TrellisQuant, false,
                   Tool("trellis-quant", kSwitch, 5))),
      Bool("overshoot_deringing", &R::OvershootDeringing, false,
           Tool("overshoot-deringing", kSwitch, 6)),
      BuiltIn(Bool("optimize_scans", &R::OptimizeScans, false,
                   Tool("optimize-scans", kSwitch, 7))),
      BuiltIn(Int("quant_table", &R::QuantTable, 3,
                  Tool("quant-table", kNumber, 2), Between(0, 8))),
      Int("restart_interval", &R::RestartInterval, 16),
      Text("subsample_mode", &R::SubsampleMode, "off"),
      Text("keep", &R::Keep, "none"), Text("background", &R::Background, ""),
      Int("page_height", &R::PageHeight, 0), Text("profile", &R::Profile, ""));
};

inline JpgOption JpgOption::Defaults() { return DefaultsFromRows<JpgOption>(); }

}  // namespace brevalo::imagetype
