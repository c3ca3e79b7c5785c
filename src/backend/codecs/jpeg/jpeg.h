// JPEG decoding and encoding with libjpeg-turbo.
//
// Every function is self-contained and thread-safe (no shared state); libjpeg
// failures are caught inside and returned as an Error, never printed, never
// ending the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::basic::jpeg {

// Decodes a whole JPEG stream to kGray (grey sources) or kRGB (all others,
// CMYK included), turned upright by its EXIF orientation, with its ICC
// profile when that suits the result. Strict: a stream that is cut short or
// has corrupt entropy-coded data is refused, not padded. Refuses, before
// allocating the pixels, a picture whose decoded buffer would exceed
// max_bytes.
// Whether bytes start like a JPEG file (a start-of-image marker).
bool LooksLikeJPEG(std::string_view bytes);

Result<image::Picture> DecodeJPEG(std::string_view data,
                                  uint64_t max_bytes = image::kMaxDecodedBytes);

// Checks that a whole JPEG stream decodes, without keeping the pixels (a
// decode at 1/8 scale: every entropy-coded byte is still read). Fails exactly
// when DecodeJPEG with the same max_bytes would.
Status ValidateJPEG(std::string_view data,
                    uint64_t max_bytes = image::kMaxDecodedBytes);

// Checks the start of a JPEG stream, up to its first scan: the markers a
// decoder reads before any entropy-coded data, and the decoded size against
// max_bytes (refused as DecodeJPEG refuses it). Fails when `head` ends
// before the first scan, so a caller holding only the first bytes of a
// file can try again with all of it. The entropy-coded data is not read:
// a stream damaged after its header passes.
Status CheckJPEGHeader(std::string_view head,
                       uint64_t max_bytes = image::kMaxDecodedBytes);

// How a JPEG is written. Default-constructed: what libjpeg writes by default
// (baseline, the standard's example Huffman and quantisation tables, 4:2:0).
struct JpegSettings {
  // Progressive scans (libjpeg's simple script); their Huffman tables are
  // always optimised.
  bool progressive = false;
  // Huffman tables made for the picture (one more pass over its
  // coefficients) instead of the standard's example tables.
  bool optimize_coding = false;
  // The base quantisation tables (quant_tables.h), scaled by the quality;
  // an index outside 0..8 counts as 0.
  int quant_table = 0;
  // Chroma at half the resolution both ways (4:2:0); false keeps it whole
  // (4:4:4).
  bool subsample_chroma = true;
  // Trellis quantisation (trellis.h): each block's coefficients chosen for
  // the fewest bits at the least error instead of rounded (coefficients.h).
  // The colour conversion and the transform are then the project's own, in
  // floating point, not libjpeg's.
  bool trellis = false;
  // With progressive scans: also writes the same coefficients with a second
  // scan script (scans.h) and keeps the smaller file.
  bool optimize_scans = false;
};

// A JPEG at quality (clamped to 1..100), written as settings say, grey as one
// component; every quantiser fits in 8 bits (baseline tables). kRGBA colours
// are premultiplied by alpha and the alpha dropped, so fully transparent
// pixels come out black. Embeds the ICC profile when it suits the output.
// Refuses an empty picture and pictures wider or taller than the format
// allows (65500 pixels).
Result<std::string> EncodeJPEG(const image::Picture& picture, int64_t quality,
                               const JpegSettings& settings = {});

}  // namespace brevalo::basic::jpeg
