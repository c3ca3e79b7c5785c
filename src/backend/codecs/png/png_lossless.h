// Lossless PNG writing: every sample of the picture comes back exactly when
// the file is decoded, in the smallest colour type and bit depth that holds
// it, with the row filters and deflate settings that came out smallest in a
// trial.
//
// Self-contained and thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::png {

// How hard the lossless writer tries, from the PNG option's effort (1..10,
// 7 by default; values outside count as the nearest end).
//  - 1 and 2: no trial: the smallest layout, each row's filter by the
//    usual heuristic, libdeflate at level 6 (pictures made for showing);
//  - 3 to 7: every colour layout and filter strategy is tried on a quick
//    deflate, and the best one written with libdeflate at level 9;
//  - 8 and 9: the two best are written at level 12 and the smaller kept;
//  - 10: the three best at level 12.
struct LosslessEffort {
  bool ranked = true;   // candidates tried on a quick deflate first
  int trials = 1;       // candidates compressed at the final level
  int final_level = 9;  // libdeflate level of the written stream
  static LosslessEffort FromEffort(int64_t effort);
};

// The picture as a PNG whose decoded samples equal the picture's (straight
// alpha kept as it is, colours under transparent pixels included). The
// layout is the smallest exact one among: palette of 1, 2, 4 or 8 bits (256
// colours or fewer, transparency in tRNS), grey of 1, 2, 4 or 8 bits, grey
// with alpha, truecolour, truecolour with alpha (an alpha channel that is
// opaque everywhere is dropped). An RGB ICC profile is embedded, and then
// grey layouts are not used; a grey profile is embedded only with a grey
// layout. Refuses an empty picture or a buffer that does not match its
// size.
Result<std::string> EncodeLosslessPNG(const image::Picture& picture,
                                      int64_t effort = 7);

}  // namespace brevalo::basic::png
