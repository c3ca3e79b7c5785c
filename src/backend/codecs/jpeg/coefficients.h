// A picture's quantised DCT coefficients, computed in the project so that
// each block's values can be chosen for rate as well as distortion
// (trellis.h) before libjpeg entropy-codes them (jpeg_write_coefficients).
//
// The steps are libjpeg's for the same settings, in floating point: sRGB
// to YCbCr (ITU-T T.871) rounded to whole samples, chroma at 4:2:0 as the
// mean of each 2x2 square,
// edges padded to whole MCUs by repeating the last column and row, the
// forward DCT of each 8x8 block. Coefficients are made one MCU row at a
// time, so memory beyond the output is a few rows of floats.
//
// Thread safety: pure functions over the caller's data.
#pragma once

#include <array>
#include <cstdint>

#include "backend/picture/picture.h"

namespace brevalo::basic::jpeg {

// Where the blocks go: a picture of Y (and Cb, Cr) components, each
// blocks_wide x blocks_high blocks (whole MCUs, padding included).
struct BlockLayout {
  int components = 3;  // 1 for kGray pictures
  bool subsample_chroma = true;
  std::array<int, 3> blocks_wide{};
  std::array<int, 3> blocks_high{};
  int mcu_rows = 0;
};

BlockLayout LayoutOf(const image::Picture& picture, bool subsample_chroma);

// Row `block_row` of component c: blocks_wide blocks of 64 coefficients in
// natural order, one after the other.
struct BlockRows {
  virtual int16_t* Row(int component, int block_row) = 0;

 protected:
  ~BlockRows() = default;
};

// The trellis's lambda, in squared quantiser steps per bit. The steps
// scale with the quality's tables, so one value serves every quality (in
// squared DCT units it is this times each step squared): bench/quality
// found the bytes at equal SSIMULACRA 2 and butteraugli flat from 0.02 to
// 0.06 at every target, and 0.04 the best overall.
inline constexpr float kTrellisLambda = 0.04f;

// Fills every block row of layout with the picture's coefficients
// quantised by luma (component 0) and chroma (1 and 2), each 64 values in
// natural order: a first pass rounds every block to count its symbols, the
// second chooses each block's values for those code lengths at lambda
// (lambda <= 0: rounded, no second pass). The code lengths come from every
// fourth MCU row. kRGBA colours are premultiplied
// by alpha.
void QuantisePicture(const image::Picture& picture, const BlockLayout& layout,
                     const uint16_t* luma, const uint16_t* chroma, float lambda,
                     BlockRows* out);

}  // namespace brevalo::basic::jpeg
