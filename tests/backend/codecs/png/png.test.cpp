/*
 * Checks the PNG decoder and encoder. Formats the encoder does not produce are described by a
 * PngSpec and written with libpng itself in WritePng, then decoded and compared with pixels worked
 * out by hand. Bad input is made by cutting or patching a good file, with Crc32 repairing the
 * checksum where the patch must be the only thing wrong. The remaining tests encode a picture and
 * decode it again, or expect a refusal.
 */
#include "backend/codecs/png/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <string>
#include <vector>

#include "support/picture_fixtures.h"

namespace brevalo::basic::png {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::Solid;

// ---- Writing test files in formats our encoder never makes ----

struct PngSpec {
  // The cases below set these fields by name, and C++ requires such initialisers to follow the
  // order of declaration.
  int width = 0, height = 0, bit_depth = 8, colour_type = 0;
  bool interlaced = false;
  std::vector<png_color> palette = {};
  std::vector<uint8_t> transparency = {};             // tRNS: palette alphas
  // libpng orders the members as index, red, green, blue, gray, so {0, 0, 0, 0, 7} makes grey 7
  // transparent.
  png_color_16 transparent_colour = {0, 0, 0, 0, 0};  // tRNS for grey / RGB
  bool has_transparent_colour = false;
  std::vector<std::vector<uint8_t>> rows = {};  // packed as stored
};

// Write callback for libpng. The pointer it fetches is the string that WritePng registers with
// png_set_write_fn, so the file grows in memory.
void Append(png_structp png, png_bytep data, size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<char*>(data), size);
}

// The spec is taken by value because libpng wants pointers to mutable rows and palette entries.
std::string WritePng(PngSpec spec) {
  std::string out;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so it has to be set before the calls
  // that follow. The second return through it records a test failure and frees both structs.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng failed writing a test file";
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth,
               spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  }
  // One tRNS chunk serves two purposes: a list of alphas for a palette, or a single transparent
  // colour for grey and RGB. The list may be shorter than the palette; entries beyond it are
  // opaque.
  if (!spec.transparency.empty() || spec.has_transparent_colour) {
    png_set_tRNS(
        png, info, spec.transparency.data(), int(spec.transparency.size()),
        spec.has_transparent_colour ? &spec.transparent_colour : nullptr);
  }
  png_write_info(png, info);
  // libpng takes an array of row pointers. They point into spec.rows, which must stay unchanged
  // until the image is written. For an interlaced file png_write_image makes the separate passes
  // over the rows itself.
  std::vector<png_bytep> rows;
  for (auto& row : spec.rows) rows.push_back(row.data());
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct DecodeCase {
  const char* name;
  PngSpec spec;
  PixelLayout layout;
  std::vector<uint8_t> pixels;  // expected, all rows
};

TEST(PngDecodeTest, ExpandsEveryStoredFormatToEightBits) {
  // Samples narrower than a byte are packed from the high bit down: 0b10100000 holds the four
  // 1-bit values 1, 0, 1, 0, and 0b00010000 starts with the 2-bit indexes 0 and 1. Samples of 16
  // bits shrink to eight: 0x8080 becomes 128 and 0x1234 becomes 0x12. Grey with transparency comes
  // out as RGBA with the grey value repeated, and a palette becomes RGB, or RGBA if it has alphas.
  const DecodeCase cases[] = {
      {"grey 1-bit",
       {.width = 4,
        .height = 1,
        .bit_depth = 1,
        .colour_type = PNG_COLOR_TYPE_GRAY,
        .rows = {{0b10100000}}},
       PixelLayout::kGray,
       {255, 0, 255, 0}},
      {"grey 16-bit",
       {.width = 2,
        .height = 1,
        .bit_depth = 16,
        .colour_type = PNG_COLOR_TYPE_GRAY,
        .rows = {{0xFF, 0xFF, 0x80, 0x80}}},
       PixelLayout::kGray,
       {255, 128}},
      {"grey with a transparent value",
       {.width = 2,
        .height = 1,
        .bit_depth = 8,
        .colour_type = PNG_COLOR_TYPE_GRAY,
        .transparent_colour = {0, 0, 0, 0, 7},
        .has_transparent_colour = true,
        .rows = {{7, 9}}},
       PixelLayout::kRGBA,
       {7, 7, 7, 0, 9, 9, 9, 255}},
      {"grey and alpha",
       {.width = 1,
        .height = 1,
        .bit_depth = 8,
        .colour_type = PNG_COLOR_TYPE_GRAY_ALPHA,
        .rows = {{50, 60}}},
       PixelLayout::kRGBA,
       {50, 50, 50, 60}},
      {"palette",
       {.width = 2,
        .height = 1,
        .bit_depth = 8,
        .colour_type = PNG_COLOR_TYPE_PALETTE,
        .palette = {{1, 2, 3}, {4, 5, 6}},
        .rows = {{1, 0}}},
       PixelLayout::kRGB,
       {4, 5, 6, 1, 2, 3}},
      {"palette 2-bit with transparency",
       {.width = 2,
        .height = 1,
        .bit_depth = 2,
        .colour_type = PNG_COLOR_TYPE_PALETTE,
        .palette = {{1, 2, 3}, {4, 5, 6}},
        .transparency = {0},
        .rows = {{0b00010000}}},
       PixelLayout::kRGBA,
       {1, 2, 3, 0, 4, 5, 6, 255}},
      {"RGB 16-bit",
       {.width = 1,
        .height = 1,
        .bit_depth = 16,
        .colour_type = PNG_COLOR_TYPE_RGB,
        .rows = {{0xFF, 0xFF, 0, 0, 0x12, 0x34}}},
       PixelLayout::kRGB,
       {255, 0, 0x12}},
      {"RGBA",
       {.width = 1,
        .height = 1,
        .bit_depth = 8,
        .colour_type = PNG_COLOR_TYPE_RGB_ALPHA,
        .rows = {{9, 8, 7, 6}}},
       PixelLayout::kRGBA,
       {9, 8, 7, 6}},
      {"interlaced",
       {.width = 3,
        .height = 3,
        .bit_depth = 8,
        .colour_type = PNG_COLOR_TYPE_GRAY,
        .interlaced = true,
        .rows = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
       PixelLayout::kGray,
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const DecodeCase& c : cases) {
    auto decoded = DecodePNG(WritePng(c.spec));
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().text();
    EXPECT_EQ(decoded->width, c.spec.width) << c.name;
    EXPECT_EQ(decoded->height, c.spec.height) << c.name;
    EXPECT_EQ(decoded->layout, c.layout) << c.name;
    EXPECT_EQ(decoded->pixels, c.pixels) << c.name;
  }
}

// The CRC-32 that PNG chunks use, over the bytes from `from` up to but not including `to`.
uint32_t Crc32(const std::string& bytes, size_t from, size_t to) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = from; i < to; ++i) {
    crc ^= uint8_t(bytes[i]);
    // The negated low bit is a mask of all ones or all zeros, so the polynomial is applied only
    // when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & -(crc & 1));
  }
  return ~crc;
}

TEST(PngDecodeTest, RefusesBadInputClearly) {
  auto good = EncodePNG(Gradient(40, 30, PixelLayout::kRGB), 100);
  ASSERT_TRUE(good);
  std::string huge = *good;  // IHDR: 8 signature, 4 length, 4 type, data
  // Width sits at offset 16, height at 20 and the CRC at 29. The CRC covers the type and the data,
  // bytes 12 to 28, and must be recomputed, or the header would count as damaged before its size
  // mattered. At three bytes a pixel, 60000x60000 needs 10.8 billion bytes.
  testing::PutBigEndian32(&huge, 16, 60000);
  testing::PutBigEndian32(&huge, 20, 60000);
  testing::PutBigEndian32(&huge, 29, Crc32(huge, 12, 29));
  // A text chunk after IHDR whose header claims nearly 1 GB.
  std::string claims_a_lot =
      good->substr(0, 33) + std::string("\x3D\0\0\x25tEXtdat", 11);
  std::string bad_crc = *good;
  bad_crc[bad_crc.size() / 2] ^= 0x55;  // inside IDAT
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  };
  // The cuts fall on known borders: 8 bytes are the signature alone, and the last 12 are the whole
  // IEND chunk, which has a length, a type and a CRC but no data.
  const Case cases[] = {
      {"empty", "", "empty"},
      {"signature only", good->substr(0, 8), "cut short"},
      {"truncated", good->substr(0, good->size() * 6 / 10), "cut short"},
      {"without IEND", good->substr(0, good->size() - 12), "cut short"},
      {"damaged", bad_crc, ""},
      {"huge", huge, "too large"},
      {"chunk longer than the file", claims_a_lot, "cut short"},
      {"mislabelled JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF", "not a PNG"},
  };
  for (const Case& c : cases) {
    auto decoded = DecodePNG(c.data);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().text().find(c.message), std::string::npos)
        << c.name << ": " << decoded.error().text();
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(decoded.error().text().rfind("PNG: ", 0), 0u) << c.name;
    // Only the size has a code of its own: the rest is damage.
    EXPECT_EQ(decoded.error().code(), c.message == std::string_view("too large")
                                          ? image::kTooLargeCode
                                          : "")
        << c.name;
  }
}

// Reduces a decode to its success or error, so that it can be checked in one loop with the result
// of CheckPNGHeader.
Status Outcome(const Result<Picture>& decoded) {
  if (!decoded) return std::unexpected(decoded.error());
  return {};
}

TEST(PngDecodeTest, RefusesPicturesAboveTheByteLimit) {
  auto png = EncodePNG(Gradient(100, 50, PixelLayout::kRGB), 100);
  ASSERT_TRUE(png);
  // RGB needs 100 * 50 * 3 = 15000 bytes, and a limit of exactly that is enough. One byte less
  // must be refused by both the decoder and the header check, with the same message and code.
  EXPECT_TRUE(DecodePNG(*png, 15000));
  for (const Status& refused :
       {Outcome(DecodePNG(*png, 14999)), CheckPNGHeader(*png, 14999)}) {
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find(
                  "100x50 would need 15000 bytes decoded, more than the limit "
                  "of 14999"),
              std::string::npos)
        << refused.error().text();
    EXPECT_EQ(refused.error().code(), image::kTooLargeCode);
  }
}

// ---- Encoding ----

TEST(PngEncodeTest, StoresStraightAlpha) {
  // Straight alpha means the colours are not scaled by it: red stays 200, where a premultiplied
  // file would hold about 200 * 128 / 255 = 100.
  Picture p = Solid(2, 2, PixelLayout::kRGBA, {200, 100, 40, 128});
  auto png = EncodePNG(p, 100);
  ASSERT_TRUE(png);
  auto decoded = DecodePNG(*png);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->layout, PixelLayout::kRGBA);
  EXPECT_EQ(decoded->pixels, p.pixels);
}

TEST(PngEncodeTest, CarriesTheIccProfile) {
  Picture p = Gradient(8, 8, PixelLayout::kRGB);
  p.icc_profile = MakeIccProfile("RGB ", 9, 3000);
  auto decoded = DecodePNG(*EncodePNG(p, 80));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->icc_profile, p.icc_profile);

  // A profile that cannot be used does not fail the encoding. The picture is written without one,
  // which shows as the chunk name iCCP missing from the file.
  p.icc_profile = "not a profile";
  auto png = EncodePNG(p, 80);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->find("iCCP"), std::string::npos);
}

TEST(PngEncodeTest, RefusesAnEmptyPicture) {
  EXPECT_FALSE(EncodePNG(Picture{}, 80));
}

}  // namespace
}  // namespace brevalo::basic::png
