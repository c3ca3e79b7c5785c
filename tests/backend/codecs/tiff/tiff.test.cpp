/*
 * Tests the TIFF reader on files that libtiff writes during the test. MakeTiff stores a generated
 * picture with a chosen compression, orientation, alpha kind and profile, and returns the file's
 * bytes; DecodeTIFF reads them back and the pixels are compared with the source. The later tests
 * lower the byte limit or damage the bytes and look at the error text. CheckTIFFHeader has to
 * agree with the decoder, both on a good file and on one over the limit.
 */
#include "backend/codecs/tiff/tiff.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>

#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"
#include "support/temp_dir.h"

namespace brevalo::basic::tiff {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::StoredFor;

// What MakeTiff varies besides the picture. The defaults give an upright, uncompressed file
// without a profile, and associated_alpha has an effect only for kRGBA.
struct Made {
  int orientation = 1;
  uint16_t compression = COMPRESSION_NONE;
  bool associated_alpha = false;
  std::string icc;
};

// A one-page TIFF of picture (kRGB or kRGBA, 8 bits), written by libtiff.
std::string MakeTiff(const Picture& picture, const Made& how = {}) {
  testing::TempDir dir;
  const std::string path = dir.file("p.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  if (tif == nullptr) return "";
  const int channels = picture.layout == PixelLayout::kRGBA ? 4 : 3;
  // TIFFSetField is variadic, so the compiler does not convert an argument to the type a tag
  // expects. The casts to uint32_t here and at the profile size supply it.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, how.compression);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, how.orientation);
  // Strips of 8 rows split a 48-row picture into six, so the reader has to join strips even for
  // these small files.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
  if (channels == 4) {
    const uint16_t extra =
        how.associated_alpha ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
    // This tag takes a count and a pointer to that many values, not the value itself.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (!how.icc.empty()) {
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(how.icc.size()),
                 how.icc.data());
  }
  for (int y = 0; y < picture.height; ++y) {
    // TIFFWriteScanline takes a non-const buffer, hence the cast. Rows start stride() bytes apart.
    auto* row = const_cast<uint8_t*>(picture.pixels.data() +
                                     size_t(y) * picture.stride());
    EXPECT_EQ(TIFFWriteScanline(tif, row, uint32_t(y), 0), 1);
  }
  // Closing writes out the buffered strip and the directory, so the file is complete only from
  // here on and must not be read earlier.
  TIFFClose(tif);
  return testing::TempDir::Read(path);
}

// Drops the picture and keeps only success or the error, so that a DecodeTIFF result and a
// CheckTIFFHeader result can go through the same checks in one loop.
Status Outcome(const Result<Picture>& decoded) {
  if (!decoded) return std::unexpected(decoded.error());
  return {};
}

TEST(TiffTest, DecodesLayoutsAndCompressionsExactly) {
  struct Case {
    PixelLayout layout;
    uint16_t compression;
  };
  for (const Case& c : {Case{PixelLayout::kRGB, COMPRESSION_NONE},
                        Case{PixelLayout::kRGB, COMPRESSION_LZW},
                        Case{PixelLayout::kRGB, COMPRESSION_ADOBE_DEFLATE},
                        Case{PixelLayout::kRGBA, COMPRESSION_LZW}}) {
    SCOPED_TRACE(::testing::Message() << int(c.layout) << " " << c.compression);
    Picture source = Gradient(64, 48, c.layout);
    if (c.layout == PixelLayout::kRGBA) {
      // Opaque and clear pixels survive libtiff's premultiplied reader
      // exactly.
      for (size_t i = 3; i < source.pixels.size(); i += 4) {
        // Even pixels become clear and odd ones opaque. The clear ones also get zero colour,
        // because multiplying by alpha 0 loses their colour and the exact comparison below would
        // fail.
        source.pixels[i] = (i / 4) % 2 ? 255 : 0;
        if (source.pixels[i] == 0)
          source.pixels[i - 1] = source.pixels[i - 2] = source.pixels[i - 3] =
              0;
      }
    }
    const std::string file = MakeTiff(source, {.compression = c.compression});
    EXPECT_TRUE(LooksLikeTIFF(file));
    EXPECT_TRUE(CheckTIFFHeader(file));
    auto decoded = DecodeTIFF(file);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    EXPECT_EQ(decoded->layout, c.layout);
    EXPECT_EQ(decoded->pixels, source.pixels);
    EXPECT_TRUE(decoded->icc_profile.empty());
  }
}

TEST(TiffTest, TurnsEveryOrientationUpright) {
  const Picture upright = Gradient(64, 48, PixelLayout::kRGB);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    // The file holds the picture as it is stored under this orientation, together with the
    // matching tag. Orientations 5 to 8 swap the sides, so a 64x48 result shows that the decoder
    // swapped them back.
    auto decoded = DecodeTIFF(MakeTiff(StoredFor(upright, orientation),
                                       {.orientation = orientation}));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    EXPECT_EQ(decoded->pixels, upright.pixels);
  }
}

TEST(TiffTest, StraightensAssociatedAlphaAndKeepsTheProfile) {
  Picture source = Gradient(8, 4, PixelLayout::kRGBA);
  // Premultiplied by half: stored 50 over alpha 128 is about 100 straight.
  for (size_t i = 0; i < source.pixels.size(); i += 4) {
    // 50 * 255 / 128 is 99.6, so the check below allows 1 either way for rounding.
    source.pixels[i] = source.pixels[i + 1] = source.pixels[i + 2] = 50;
    source.pixels[i + 3] = 128;
  }
  const std::string icc = testing::MakeIccProfile("RGB ");
  auto decoded =
      DecodeTIFF(MakeTiff(source, {.associated_alpha = true, .icc = icc}));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->icc_profile, icc);
  for (size_t i = 0; i < decoded->pixels.size(); i += 4) {
    EXPECT_NEAR(decoded->pixels[i], 100, 1);
    EXPECT_EQ(decoded->pixels[i + 3], 128);
  }
}

TEST(TiffTest, RefusesATooLargePictureBeforeDecodingIt) {
  const std::string file = MakeTiff(Gradient(64, 48, PixelLayout::kRGB));
  // The limit counts four bytes per pixel although the source is RGB: 64 * 48 * 4 = 12288. Exactly
  // that many is accepted, and one byte less is refused.
  const uint64_t needed = 64 * 48 * 4;
  EXPECT_TRUE(DecodeTIFF(file, needed));
  // The header check has to refuse with the same message and code as the full decode.
  for (const Status& status : {Outcome(DecodeTIFF(file, needed - 1)),
                               CheckTIFFHeader(file, needed - 1)}) {
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().text().find(fmt::format(
                  "too large (64x48 pixels, {} bytes decoded, limit {})",
                  needed, needed - 1)),
              std::string::npos)
        << status.error().text();
    EXPECT_EQ(status.error().code(), image::kTooLargeCode);
  }
}

TEST(TiffTest, RefusesDamagedInput) {
  const std::string file = MakeTiff(Gradient(64, 48, PixelLayout::kRGB),
                                    {.compression = COMPRESSION_LZW});
  // Bytes 4 to 7 of a classic TIFF header hold the directory offset. With three of them at 0x7F it
  // is over eight million in either byte order, far beyond this file of a few kilobytes.
  std::string bad_offset = file;
  // The first directory's offset points past the end.
  bad_offset[4] = bad_offset[5] = bad_offset[6] = char(0x7F);
  struct Case {
    std::string name, bytes, says;
  };
  const Case cases[] = {
      {"empty", "", "not a TIFF"},
      {"not tiff", "\xFF\xD8\xFF\xE0 0000000000", "not a TIFF"},
      {"directory past the end", bad_offset, "cannot read the file"},
      {"cut in half", file.substr(0, file.size() / 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = DecodeTIFF(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().text().starts_with("TIFF: "))
        << decoded.error().text();
    EXPECT_NE(decoded.error().text().find(c.says), std::string::npos)
        << decoded.error().text();
  }
}

}  // namespace
}  // namespace brevalo::basic::tiff
