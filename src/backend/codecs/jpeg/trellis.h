// Rate-distortion optimised quantisation of one 8x8 block of DCT
// coefficients (trellis quantisation), after Ramchandran and Vetterli,
// "Rate-distortion optimal fast thresholding with complete JPEG/MPEG
// decoder compatibility" (1994), and Crouse and Ramchandran, "Joint
// thresholding and quantizer selection for transform image coding" (1997).
//
// For each block the AC coefficients, in zig-zag order, are chosen to
// minimise D + lambda * R over a dynamic programme whose states are the
// positions of the nonzero coefficients: R is the bits of the baseline
// run/size symbols (zero runs, runs of 16, end of block) by the code lengths
// of a first pass plus each value's extra bits, D the squared error in the
// DCT domain measured in quantiser steps (each error divided by its
// quantiser, so the table's visual weighting carries over). A coefficient
// may keep its rounded value, drop one step towards zero, or become zero.
// The DC coefficient is rounded.
//
// Thread safety: pure functions over the caller's data.
#pragma once

#include <array>
#include <cstdint>

namespace brevalo::basic::jpeg {

// The zig-zag scan: natural (row by row) index of the k-th coefficient.
extern const std::array<uint8_t, 64> kZigZag;

// Bits per AC symbol (run << 4 | size; 0x00 the end of block, 0xF0 a run
// of 16 zeros) of one Huffman table, without the value's extra bits.
using AcBits = std::array<float, 256>;

// Occurrences of AC symbols, counted over the blocks of a first pass.
using AcCounts = std::array<uint32_t, 256>;

// Counts the run/size symbols that `block` (quantised, natural order)
// codes to, into counts.
void CountAcSymbols(const int16_t* block, AcCounts* counts);

// The code lengths an optimal code would give the counted symbols
// (-log2 of each symbol's share); symbols never seen cost as much as one
// seen half a time.
AcBits BitsFromCounts(const AcCounts& counts);

// The reciprocals of a quantisation table's 64 steps (each at least 1).
using Steps = std::array<float, 64>;
Steps StepsOf(const uint16_t* quant);

// Quantises dct (natural order, the JPEG standard's scaling: a block of
// 8-bit samples less 128) by the table whose reciprocals are inverse
// (StepsOf, natural order) into out (natural order). lambda <= 0 rounds
// every coefficient.
void QuantiseBlock(const float* dct, const Steps& inverse, const AcBits& bits,
                   float lambda, int16_t* out);

}  // namespace brevalo::basic::jpeg
