/*
 * Generates deterministic test pictures and a small ICC profile by arithmetic alone, with no files
 * read. Gradient is the base that Busy and GrainyPhoto roughen with noise from fixed seeds, and
 * Screenshot paints over a white Solid. Noise is drawn in pixel order, so changing the loops or
 * the number of draws changes the pictures that tests get.
 */
#include "support/picture_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace brevalo::testing {

using image::Picture;
using image::PixelLayout;

Picture Solid(int width, int height, PixelLayout layout,
              std::initializer_list<uint8_t> pixel) {
  Picture p;
  p.width = width;
  p.height = height;
  p.layout = layout;
  // The pixel list's length sets the buffer size and the step, so it must equal the layout's bytes
  // per pixel.
  p.pixels.resize(size_t(width) * height * pixel.size());
  for (size_t i = 0; i < p.pixels.size(); i += pixel.size()) {
    std::copy(pixel.begin(), pixel.end(), p.pixels.begin() + i);
  }
  return p;
}

Picture Gradient(int width, int height, PixelLayout layout) {
  Picture p;
  p.width = width;
  p.height = height;
  p.layout = layout;
  const int bpp = image::BytesPerPixel(layout);
  p.pixels.resize(size_t(width) * height * bpp);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.row(y) + size_t(x) * bpp;
      // max(1, ...) avoids dividing by zero in a picture one pixel wide. Red runs from 40 to 210
      // and green from 30 to 210, so blue stays between 95 and 183 and no clamping is needed.
      const uint8_t r = uint8_t(40 + 170 * x / std::max(1, width - 1));
      const uint8_t g = uint8_t(30 + 180 * y / std::max(1, height - 1));
      const uint8_t b = uint8_t(200 - (r + g) / 4);
      if (layout == PixelLayout::kGray) {
        px[0] = uint8_t((r + g) / 2);
        continue;
      }
      px[0] = r;
      px[1] = g;
      px[2] = b;
      if (layout == PixelLayout::kRGBA) {
        px[3] = uint8_t(255 - 200 * x / std::max(1, width - 1));
      }
    }
  }
  return p;
}

Picture Busy(int width, int height, PixelLayout layout) {
  Picture p = Gradient(width, height, layout);
  const int bpp = image::BytesPerPixel(layout);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 21, as the low bits of such a generator repeat quickly; 0..63 less 32 gives
    // noise from -32 to 31.
    return int(seed >> 16 & 0x3F) - 32;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.row(y) + size_t(x) * bpp;
      const bool stripe = (x / 3 + y / 5) % 4 == 0;
      for (int c = 0; c < std::min(bpp, 3); ++c) {
        // Stripe pixels take fixed values and draw no noise for their colours; at x = 0, y = 0 an
        // RGB pixel becomes (230, 10, 20). Grey pictures get noise throughout, since bpp is 1.
        int v = stripe && bpp >= 3 ? (c == 0   ? 230
                                      : c == 2 ? 20
                                               : 10)
                                   : px[c] + next();
        px[c] = uint8_t(std::clamp(v, 0, 255));
      }
      if (bpp == 4) px[3] = uint8_t(std::clamp(px[3] + next() * 2, 0, 255));
    }
  }
  return p;
}

// Overwrites in place without growing the string, so at + 1 must already be inside it. 0x1234 is
// stored as 0x12, then 0x34.
void PutBigEndian16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = char(value >> 8);
  (*bytes)[at + 1] = char(value & 0xff);
}

void PutBigEndian32(std::string* bytes, size_t at, uint32_t value) {
  PutBigEndian16(bytes, at, uint16_t(value >> 16));
  PutBigEndian16(bytes, at + 2, uint16_t(value & 0xffff));
}

image::Picture GrainyPhoto(int width, int height) {
  image::Picture p = Gradient(width, height, image::PixelLayout::kRGB);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grain(-10, 10);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.row(y) + size_t(x) * 3;
      // One shade is shared by the three channels, so the grain alters brightness more than hue.
      // Blocks of 9 x 13 pixels, one in four along each row, are darkened by 40, which makes the
      // hard edges.
      const int shade = grain(rng) + ((x / 9 + y / 13) % 4 == 0 ? -40 : 0);
      for (int c = 0; c < 3; ++c) {
        px[c] = uint8_t(std::clamp(px[c] + shade, 0, 255));
      }
    }
  }
  return p;
}

image::Picture Screenshot(int width, int height) {
  image::Picture p =
      Solid(width, height, image::PixelLayout::kRGB, {255, 255, 255});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t v = 255;
      // The order decides overlaps: the title bar also covers the top of the side panel. In a 100
      // x 100 picture rows 0 to 9 are the bar, columns 0 to 19 the panel, and rows 12 to 17 the
      // first text line, with a gap at each fifth column.
      if (y < height / 10) {
        v = 44;
      } else if (x < width / 5) {
        v = 238;
      } else if ((y / 6) % 2 == 0 && x % 5 != 0 && x < width - 8) {
        v = 30;
      }
      uint8_t* px = p.row(y) + size_t(x) * 3;
      px[0] = px[1] = px[2] = v;
    }
  }
  return p;
}

std::string MakeIccProfile(std::string_view colour_space, uint8_t marker,
                           size_t size) {
  constexpr size_t kHeader = 128, kTagTable = 4 + 12, kWhitePoint = 20;
  const size_t minimum = kHeader + kTagTable + kWhitePoint;
  if (size < minimum) size = minimum;
  // Rounds up to a multiple of four, as ICC data is aligned: 165 becomes 168. The smallest profile
  // is 128 + 16 + 20 = 164 bytes.
  size = (size + 3) / 4 * 4;
  std::string p(size, '\0');
  PutBigEndian32(&p, 0, uint32_t(size));
  PutBigEndian32(&p, 8, 0x02100000);  // version 2.1
  p.replace(12, 4, "mntr");
  // colour_space must supply four characters, hence the space in "RGB "; a shorter one would
  // shrink the string and shift the later fields.
  p.replace(16, 4, colour_space.substr(0, 4));
  p.replace(20, 4, "XYZ ");
  p.replace(36, 4, "acsp");
  PutBigEndian32(&p, 68, 0x0000F6D6);  // D50 illuminant
  PutBigEndian32(&p, 72, 0x00010000);
  PutBigEndian32(&p, 76, 0x0000D32D);
  p[100] = char(marker);       // within the reserved profile-ID bytes
  PutBigEndian32(&p, 128, 1);  // one tag: the media white point
  p.replace(132, 4, "wtpt");
  PutBigEndian32(&p, 136, uint32_t(kHeader + kTagTable));
  // The padding counts as part of the tag, so the tag reaches the end of the profile: a size of
  // 200 gives 200 - 144 = 56.
  PutBigEndian32(&p, 140, uint32_t(size - kHeader - kTagTable));
  const size_t tag = kHeader + kTagTable;
  p.replace(tag, 4, "XYZ ");
  PutBigEndian32(&p, tag + 8, 0x0000F6D6);
  PutBigEndian32(&p, tag + 12, 0x00010000);
  PutBigEndian32(&p, tag + 16, 0x0000D32D);
  for (size_t i = tag + kWhitePoint; i < size; ++i) p[i] = char(i * 7);
  return p;
}

double MeanAbsDiff(const Picture& a, const Picture& b) {
  // Real differences are at most 255, so 1e9 makes a mismatched or empty pair fail a check for
  // closeness.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  }
  return sum / double(a.pixels.size());
}

}  // namespace brevalo::testing
