// The progressive scan script the encoder tries besides libjpeg's own
// (jpeg_simple_progression) when asked to optimise scans: the DC of each
// component in a scan of its own, luma's AC in two bands (1-2 and 3-63) at
// half precision and then refined, chroma's AC whole in one scan each.
// On four corpus pictures with trellis quantisation it was 2 to 15%
// smaller than libjpeg's script at qualities 55 and 80, and from 3% smaller
// to 1% larger at 95 (bench/README.md), so the encoder writes both and
// keeps the smaller.
//
// Thread safety: constants.
#pragma once

#include <span>

namespace brevalo::basic::jpeg {

struct Scan {
  int count;         // components in the scan
  int component[3];  // their indices
  int ss, se;        // spectral selection, zig-zag positions
  int ah, al;        // successive approximation, bit positions
};

// The script for a picture of 1 (grey) or 3 components.
std::span<const Scan> SplitScript(int components);

}  // namespace brevalo::basic::jpeg
