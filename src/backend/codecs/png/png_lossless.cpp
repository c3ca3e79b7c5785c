/*
 * Turns a picture into a PNG without changing a sample. One pass over the pixels finds which
 * colour types and depths hold them exactly. Unless the effort is low, each chosen layout is
 * packed into scanlines, run through the row filters and compressed quickly to rank the
 * combinations. The best few are compressed again at the final level, and the smallest stream is
 * wrapped in chunks. The sorted colour list from the first pass ties the steps together, because
 * the indices in the scanlines and the written palette must share its order.
 */
#include "backend/codecs/png/png_lossless.h"

#include <fmt/format.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "backend/picture/icc.h"

namespace brevalo::basic::png {
namespace {

using image::Picture;
using image::PixelLayout;

// The colour type codes of the PNG header; the chosen one is written into IHDR as it stands.
constexpr int kGrey = 0, kTruecolour = 2, kPalette = 3, kGreyAlpha = 4,
              kTruecolourAlpha = 6;

// libdeflate level of the quick compression that ranks the candidates.
constexpr int kRankingLevel = 3;
// Largest IDAT chunk written; the stream is split into chunks of this size.
constexpr size_t kIdatChunk = size_t{1} << 20;

// Filter strategies: 0..4 are the PNG filter types used on every row; the
// last one picks per row the type with the smallest sum of absolute
// residuals (the heuristic the PNG standard suggests).
constexpr int kFilterStrategies = 6;
constexpr int kPerRow = 5;

// Red lands in the top byte and alpha in the lowest; the palette sort and the PLTE and tRNS
// writing take colours apart by these positions.
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a;
}

// The picture's pixel i as RGBA.
std::array<uint8_t, 4> Rgba(const Picture& p, size_t i) {
  switch (p.layout) {
    case PixelLayout::kGray: {
      const uint8_t v = p.pixels[i];
      return {v, v, v, 255};
    }
    case PixelLayout::kRGB: {
      const uint8_t* s = p.pixels.data() + i * 3;
      return {s[0], s[1], s[2], 255};
    }
    case PixelLayout::kRGBA:
    default: {
      const uint8_t* s = p.pixels.data() + i * 4;
      return {s[0], s[1], s[2], s[3]};
    }
  }
}

// What the picture's samples allow.
struct Analysis {
  bool opaque = true;
  bool grey = true;
  // Meaningful only while grey is true, since the scan stops updating it at the first coloured
  // pixel.
  int grey_depth = 8;             // fewest bits that hold every grey level
  std::vector<uint32_t> colours;  // distinct RGBA colours, when 256 or fewer
};

// Whether every value of 8-bit grey v fits `depth` bits exactly.
bool GreyFits(uint8_t v, int depth) {
  // The gap between neighbouring levels: at 2 bits it is 255 / 3 = 85, so 170 fits and 100 does
  // not. At 8 bits it is 1 and everything fits.
  const int scale = 255 / ((1 << depth) - 1);
  return v % scale == 0;
}

// Gathers all facts in a single pass. An empty colour list afterwards means that a palette is
// impossible, not that the picture has no colours.
Analysis Analyse(const Picture& p) {
  Analysis a;
  const size_t n = size_t(p.width) * size_t(p.height);
  std::unordered_map<uint32_t, bool> seen;
  bool few = true;
  int depth = 1;
  for (size_t i = 0; i < n; ++i) {
    const auto px = Rgba(p, i);
    if (px[3] != 255) a.opaque = false;
    if (px[0] != px[1] || px[1] != px[2]) a.grey = false;
    // The depth only grows, through 1, 2, 4 and 8. Earlier pixels still fit after a step because
    // the gaps 255, 85, 17 and 1 each divide the one before.
    if (a.grey) {
      while (depth < 8 && !GreyFits(px[0], depth)) depth *= 2;
    }
    if (few) {
      seen.emplace(Pack(px[0], px[1], px[2], px[3]), true);
      // The 257th distinct colour ends the collecting, which keeps the map small for photographs.
      if (seen.size() > 256) few = false;
    }
  }
  a.grey_depth = depth;
  if (few) {
    for (const auto& [colour, _] : seen) a.colours.push_back(colour);
    // Translucent entries first, so that tRNS stops at the last of them;
    // then by brightness, which keeps neighbouring indices alike.
    std::sort(a.colours.begin(), a.colours.end(), [](uint32_t x, uint32_t y) {
      const bool tx = (x & 0xff) != 0xff, ty = (y & 0xff) != 0xff;
      if (tx != ty) return tx;
      auto luma = [](uint32_t c) {
        return 299 * ((c >> 24) & 0xff) + 587 * ((c >> 16) & 0xff) +
               114 * ((c >> 8) & 0xff);
      };
      const auto lx = luma(x), ly = luma(y);
      // Equal brightness falls back to the packed value, so the order is total and does not depend
      // on how the hash map iterates.
      return lx != ly ? lx < ly : x < y;
    });
  }
  return a;
}

// A colour type code with its bits per sample, as IHDR stores them.
struct Layout {
  int colour_type;
  int depth;
};

int SamplesOf(int colour_type) {
  switch (colour_type) {
    case kTruecolour:
      return 3;
    case kGreyAlpha:
      return 2;
    case kTruecolourAlpha:
      return 4;
    default:
      return 1;
  }
}

size_t RowBytes(const Layout& l, int width) {
  // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  return (size_t(width) * SamplesOf(l.colour_type) * l.depth + 7) / 8;
}

// Bytes a filter looks back: a whole pixel, at least one byte.
int FilterDistance(const Layout& l) {
  // Truecolour at 8 bits gives 3; a 1-bit layout gives 1 / 8 = 0, raised to 1.
  return std::max(1, SamplesOf(l.colour_type) * l.depth / 8);
}

// The unfiltered scanlines of the picture in layout l, rows packed.
std::vector<uint8_t> Scanlines(const Picture& p, const Layout& l,
                               const std::vector<uint32_t>& palette) {
  const size_t row_bytes = RowBytes(l, p.width);
  // The buffer must start zeroed, because samples under 8 bits are ORed into their byte and the
  // padding bits at a row's end are never written.
  std::vector<uint8_t> out(row_bytes * size_t(p.height));
  std::unordered_map<uint32_t, uint8_t> index;
  // A colour's index is its place in the list, so the PLTE chunk has to be written from the same
  // list in the same order.
  for (size_t i = 0; i < palette.size(); ++i) index[palette[i]] = uint8_t(i);
  const int scale = l.depth < 8 ? 255 / ((1 << l.depth) - 1) : 1;
  for (int y = 0; y < p.height; ++y) {
    uint8_t* row = out.data() + row_bytes * size_t(y);
    for (int x = 0; x < p.width; ++x) {
      const auto px = Rgba(p, size_t(y) * size_t(p.width) + size_t(x));
      switch (l.colour_type) {
        case kTruecolourAlpha:
          std::memcpy(row + size_t(x) * 4, px.data(), 4);
          break;
        case kTruecolour:
          std::memcpy(row + size_t(x) * 3, px.data(), 3);
          break;
        case kGreyAlpha:
          row[size_t(x) * 2] = px[0];
          row[size_t(x) * 2 + 1] = px[3];
          break;
        default: {  // grey or palette, 1 to 8 bits
          // The lookup throws on a colour missing from the palette, so a palette layout needs the
          // colour list of this very picture. Grey divides exactly: at 4 bits the scale is 17 and
          // level 68 becomes 4.
          const unsigned value =
              l.colour_type == kPalette
                  ? index.at(Pack(px[0], px[1], px[2], px[3]))
                  : unsigned(px[0] / scale);
          if (l.depth == 8) {
            row[x] = uint8_t(value);
          } else {
            // The leftmost pixel takes the highest bits. At depth 2, pixel 5 starts at bit 10,
            // which is byte 1 with a shift of 8 - 2 - 2 = 4.
            const size_t bit = size_t(x) * l.depth;
            row[bit / 8] |= uint8_t(value << (8 - l.depth - int(bit % 8)));
          }
        }
      }
    }
  }
  return out;
}

inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a, then b, then c. Decoders repeat this choice, so another order would corrupt the
  // picture. With a = 100, b = 120 and c = 110 the estimate is 110 and c wins.
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return pb <= pc ? uint8_t(b) : uint8_t(c);
}

// One row filtered with type `type` into out (which holds the type byte
// first).
void FilterRow(int type, const uint8_t* row, const uint8_t* up, size_t n,
               int bpp, uint8_t* out) {
  out[0] = uint8_t(type);
  uint8_t* o = out + 1;
  for (size_t i = 0; i < n; ++i) {
    // Neighbours come from the unfiltered rows. Those left of the first pixel or above the first
    // row count as zero, as they do for the decoder.
    const int a = i >= size_t(bpp) ? row[i - bpp] : 0;
    const int b = up != nullptr ? up[i] : 0;
    const int c = up != nullptr && i >= size_t(bpp) ? up[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case 1:
        predicted = a;
        break;
      case 2:
        predicted = b;
        break;
      case 3:
        predicted = (a + b) / 2;
        break;
      case 4:
        predicted = Paeth(a, b, c);
        break;
      default:
        break;
    }
    // The difference wraps modulo 256 and the decoder's addition wraps back: 5 - 250 is stored as
    // 11, and 250 + 11 gives 5 again.
    o[i] = uint8_t(row[i] - predicted);
  }
}

// Reads each residual as a signed distance from zero, so 250 counts as 6.
uint64_t AbsoluteSum(const uint8_t* filtered, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
  }
  return sum;
}

// The filtered image data (type byte and residuals per row).
std::vector<uint8_t> Filtered(const std::vector<uint8_t>& lines,
                              const Layout& l, int width, int height,
                              int strategy) {
  const size_t n = RowBytes(l, width);
  const int bpp = FilterDistance(l);
  std::vector<uint8_t> out((n + 1) * size_t(height));
  std::vector<uint8_t> trial(n + 1);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = lines.data() + n * size_t(y);
    const uint8_t* up = y > 0 ? row - n : nullptr;
    uint8_t* o = out.data() + (n + 1) * size_t(y);
    if (strategy != kPerRow) {
      FilterRow(strategy, row, up, n, bpp, o);
      continue;
    }
    uint64_t best = UINT64_MAX;
    for (int type = 0; type < 5; ++type) {
      FilterRow(type, row, up, n, bpp, trial.data());
      const uint64_t sum = AbsoluteSum(trial.data() + 1, n);
      // The first type always beats the starting value, so the output row is always filled; on a
      // tie the lower type stays.
      if (sum < best) {
        best = sum;
        std::memcpy(o, trial.data(), n + 1);
      }
    }
  }
  return out;
}

// What the ranking compresses of large pictures: bands of kBandRows rows,
// one in every kBandEvery, which rank the candidates as the whole does at a
// fraction of the time.
constexpr size_t kBandRows = 16, kBandEvery = 4;
constexpr size_t kSampledAbove = size_t{1} << 20;  // filtered bytes

// Here row_bytes must include the filter type byte, or the bands would drift off the row
// boundaries. Data up to the threshold is returned whole.
std::vector<uint8_t> Sample(std::vector<uint8_t> filtered, size_t row_bytes) {
  if (filtered.size() <= kSampledAbove) return filtered;
  std::vector<uint8_t> sample;
  const size_t band = kBandRows * row_bytes;
  sample.reserve(filtered.size() / kBandEvery + band);
  for (size_t at = 0; at < filtered.size(); at += band * kBandEvery) {
    // The last band may be cut short by the end of the picture.
    const size_t end = std::min(filtered.size(), at + band);
    sample.insert(sample.end(), filtered.begin() + long(at),
                  filtered.begin() + long(end));
  }
  return sample;
}

// Owns the libdeflate handle, which is null when allocation failed. Copying is disabled because
// two owners would free it twice.
struct Compressor {
  libdeflate_compressor* c;
  explicit Compressor(int level) : c(libdeflate_alloc_compressor(level)) {}
  ~Compressor() {
    if (c != nullptr) libdeflate_free_compressor(c);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// The zlib stream of data at level, or empty when out of memory.
std::string Deflate(const std::vector<uint8_t>& data, int level) {
  Compressor compressor(level);
  if (compressor.c == nullptr) return {};
  // The bound covers the worst case, so the stream fits. A real zlib stream has at least its
  // header and checksum, which lets callers take an empty result as failure.
  std::string out(libdeflate_zlib_compress_bound(compressor.c, data.size()),
                  '\0');
  const size_t size = libdeflate_zlib_compress(
      compressor.c, data.data(), data.size(), out.data(), out.size());
  out.resize(size);
  return out;
}

void PutBe32(std::string& out, uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

// The length field counts the data alone, while the checksum covers the type and the data; hence
// start is taken after the length is written.
void Chunk(std::string& out, const char* type, std::string_view data) {
  PutBe32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                          uInt(out.size() - start));
  PutBe32(out, uint32_t(crc));
}

struct Candidate {
  Layout layout;
  int strategy;
  size_t ranked_size;
};

}  // namespace

// Fields are in the order ranked, trials, final level. Thresholds are tested from the top, so 7
// gives one trial at level 9, and anything below 3, negatives included, lands on the last line.
LosslessEffort LosslessEffort::FromEffort(int64_t effort) {
  if (effort >= 10) return {true, 3, 12};
  if (effort >= 8) return {true, 2, 12};
  if (effort >= 3) return {true, 1, 9};
  return {false, 1, 6};
}

Result<std::string> EncodeLosslessPNG(const Picture& picture, int64_t effort) {
  if (picture.width <= 0 || picture.height <= 0) {
    return Fail("PNG: cannot encode an empty picture");
  }
  // The pixel reads further on index the buffer without bounds checks and rely on this.
  if (picture.pixels.size() != picture.stride() * size_t(picture.height)) {
    return Fail("PNG: the picture's pixel buffer does not match its size");
  }
  const LosslessEffort plan = LosslessEffort::FromEffort(effort);
  const Analysis a = Analyse(picture);
  // A profile is tested as grey only when it does not fit RGB, so at most one of the two flags is
  // set.
  const bool rgb_profile = image::IccProfileFits(picture.icc_profile, 3);
  const bool grey_profile =
      !rgb_profile && image::IccProfileFits(picture.icc_profile, 1);

  std::vector<Layout> layouts;
  // Palette entries are RGB colours, so a grey profile rules the palette out.
  if (!a.colours.empty() && !grey_profile) {
    const size_t n = a.colours.size();
    // The depth is the smallest that can number the entries: 5 colours need 4 bits, 17 need 8.
    layouts.push_back({kPalette, n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8});
  }
  if (a.grey && !rgb_profile) {
    layouts.push_back(a.opaque ? Layout{kGrey, a.grey_depth}
                               : Layout{kGreyAlpha, 8});
  } else {
    layouts.push_back(a.opaque ? Layout{kTruecolour, 8}
                               : Layout{kTruecolourAlpha, 8});
  }

  // Rank every layout and filter strategy by a quick deflate; then write
  // the best few at the final level.
  std::vector<Candidate> ranked;
  // Without ranking the first layout is used, which is the palette whenever one was added; the
  // size of 0 is never compared.
  if (!plan.ranked) ranked.push_back({layouts.front(), kPerRow, 0});
  for (const Layout& l : plan.ranked ? layouts : std::vector<Layout>{}) {
    const auto lines = Scanlines(picture, l, a.colours);
    for (int s = 0; s < kFilterStrategies; ++s) {
      const std::string quick =
          Deflate(Sample(Filtered(lines, l, picture.width, picture.height, s),
                         RowBytes(l, picture.width) + 1),
                  kRankingLevel);
      if (quick.empty()) return Fail("PNG: out of memory");
      // A palette's own chunks count too.
      const size_t extra =
          l.colour_type == kPalette ? a.colours.size() * 4 + 24 : 0;
      ranked.push_back({l, s, quick.size() + extra});
    }
  }
  // Stability keeps equal sizes in the order they were tried, so the result is repeatable.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Candidate& x, const Candidate& y) {
                     return x.ranked_size < y.ranked_size;
                   });
  std::string best_idat;
  Layout best_layout{};
  for (size_t i = 0; i < ranked.size() && int(i) < plan.trials; ++i) {
    const Candidate& c = ranked[i];
    // The ranking kept only sizes, and those may come from a sample, so the full stream is built
    // anew here.
    std::string idat =
        Deflate(Filtered(Scanlines(picture, c.layout, a.colours), c.layout,
                         picture.width, picture.height, c.strategy),
                plan.final_level);
    if (idat.empty()) return Fail("PNG: out of memory");
    if (best_idat.empty() || idat.size() < best_idat.size()) {
      best_idat = std::move(idat);
      best_layout = c.layout;
    }
  }

  std::string out("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  PutBe32(ihdr, uint32_t(picture.width));
  PutBe32(ihdr, uint32_t(picture.height));
  ihdr += char(best_layout.depth);
  ihdr += char(best_layout.colour_type);
  ihdr.append(3, '\0');  // deflate, adaptive filtering, no interlacing
  Chunk(out, "IHDR", ihdr);
  // The profile has to come before PLTE and IDAT in a PNG.
  if (rgb_profile || grey_profile) {
    const std::string& profile = picture.icc_profile;
    uLongf size = compressBound(uLong(profile.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(profile.data()),
                  uLong(profile.size()), 9) == Z_OK) {
      packed.resize(size);
      // The name is followed by its terminator and compression method 0; the explicit length of 13
      // keeps both zero bytes.
      Chunk(out, "iCCP", std::string("ICC profile\0\0", 13) + packed);
    }
  }
  if (best_layout.colour_type == kPalette) {
    std::string plte, trns;
    for (uint32_t c : a.colours) {
      plte += char(c >> 24);
      plte += char(c >> 16);
      plte += char(c >> 8);
      // Translucent colours were sorted first, so the nth tRNS byte belongs to the nth palette
      // entry. Entries past the end of tRNS count as opaque.
      if ((c & 0xff) != 0xff) trns += char(c & 0xff);
    }
    Chunk(out, "PLTE", plte);
    if (!trns.empty()) Chunk(out, "tRNS", trns);
  }
  // The chunks together form one zlib stream: 2.5 MiB becomes chunks of 1, 1 and 0.5 MiB.
  for (size_t at = 0; at < best_idat.size(); at += kIdatChunk) {
    Chunk(out, "IDAT", std::string_view(best_idat).substr(at, kIdatChunk));
  }
  Chunk(out, "IEND", {});
  return out;
}

}  // namespace brevalo::basic::png
