// The nine base quantisation tables a JPEG encoder may start from, by the
// index the save option "quant_table" names (0 to 8), each a luminance and a
// chrominance table of 64 entries in natural (row by row) order, before the
// quality scaling. Index 0 is the example of the JPEG standard (ITU-T T.81
// Annex K), which libjpeg uses by default.
//
// Thread safety: constants.
#pragma once

#include <array>
#include <cstddef>

namespace brevalo::basic::jpeg {

struct QuantTablePair {
  std::array<unsigned int, 64> luma;
  std::array<unsigned int, 64> chroma;
};

inline constexpr size_t kQuantTableCount = 9;

// The pair at index, 0 <= index < kQuantTableCount.
const QuantTablePair& QuantTable(size_t index);

}  // namespace brevalo::basic::jpeg
