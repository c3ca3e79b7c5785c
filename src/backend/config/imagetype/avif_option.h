// Save options of the external tool for AVIF outputs: the HEIF layout and
// rows with their own defaults (no compression or encoder named; the tool
// picks AV1 from the ".avif" ending), of which the built-in encoder reads
// the bit depth and the effort.
#pragma once

#include "backend/config/imagetype/heif_option.h"

namespace brevalo::imagetype {

struct AvifOption : HeifOption {
  static AvifOption Defaults();
  friend bool operator==(const AvifOption&, const AvifOption&) = default;
};

namespace detail {
template <typename Row>
constexpr Row AvifDefault(Row row) {
  if constexpr (std::is_same_v<typename Row::Type, std::string>) {
    if (row.key == "compression" || row.key == "encoder") row.def = "";
  }
  // Of the HEIF rows the built-in HEIF encoder reads, the AVIF one reads
  // these alone.
  row.built_in = row.key == "bitdepth" || row.key == "effort";
  return row;
}
}  // namespace detail

template <>
struct OptionRows<AvifOption> {
  static constexpr std::string_view kName = "AvifOption";
  static constexpr auto kRows = std::apply(
      [](const auto&... row) {
        return std::make_tuple(detail::AvifDefault(row)...);
      },
      OptionRows<HeifOption>::kRows);
};

inline AvifOption AvifOption::Defaults() {
  return DefaultsFromRows<AvifOption>();
}

}  // namespace brevalo::imagetype
