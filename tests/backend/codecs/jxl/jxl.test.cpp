/*
 * Checks the JPEG XL decoder on files built in memory: MakeJxl encodes a generated picture,
 * DecodeJXL reads it back, and the pixels, size or profile are compared with what went in. The
 * byte limit is tested on the full decode and on the header check together, since both must refuse
 * the same file with the same code. Damaged files must fail with a message that starts with the
 * format's name.
 */
#include "backend/codecs/jxl/jxl.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/picture/icc.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::jxl {
namespace {

// Drops the picture and keeps the error, so that a decode and a header check, which return
// different types, can stand in one list of Status values.
Status Outcome(const Result<image::Picture>& decoded) {
  if (!decoded) return std::unexpected(decoded.error());
  return {};
}

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::MakeJxl;
using testing::StoredFor;

TEST(JxlTest, DecodesEveryLayoutExactly) {
  struct Case {
    PixelLayout source, decoded;
  };
  for (const Case& c : {Case{PixelLayout::kGray, PixelLayout::kGray},
                        Case{PixelLayout::kRGB, PixelLayout::kRGB},
                        Case{PixelLayout::kRGBA, PixelLayout::kRGBA}}) {
    SCOPED_TRACE(int(c.source));
    const Picture source = Gradient(64, 48, c.source);
    const std::string file = MakeJxl(source);
    EXPECT_TRUE(LooksLikeJXL(file));
    EXPECT_TRUE(CheckJXLHeader(file));
    auto decoded = DecodeJXL(file);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    EXPECT_EQ(decoded->layout, c.decoded);
    EXPECT_EQ(decoded->pixels, source.pixels);
    EXPECT_TRUE(decoded->icc_profile.empty()) << "sRGB needs no profile";
  }
}

TEST(JxlTest, TurnsEveryOrientationUpright) {
  // StoredFor lays the upright picture out as a file with this orientation would hold it.
  // Orientations 5 to 8 swap the sides, so a 48x64 stored picture must still come out as 64x48.
  const Picture upright = Gradient(64, 48, PixelLayout::kRGB);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    auto decoded =
        DecodeJXL(MakeJxl(StoredFor(upright, orientation), orientation));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    EXPECT_EQ(decoded->pixels, upright.pixels);
  }
}

TEST(JxlTest, KeepsAWideGamutAsAnRgbProfile) {
  auto decoded = DecodeJXL(MakeJxl(Gradient(16, 8, PixelLayout::kRGB), 1,
                                   /*p3=*/true));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_TRUE(image::IccProfileFits(decoded->icc_profile, 3));
}

TEST(JxlTest, RefusesATooLargePictureBeforeDecodingIt) {
  const std::string file = MakeJxl(Gradient(64, 48, PixelLayout::kRGBA));
  // Four bytes for each RGBA pixel: 64 * 48 * 4 = 12288. The limit is inclusive, so 12288 passes
  // and 12287 is refused.
  const uint64_t needed = 64 * 48 * 4;
  EXPECT_TRUE(DecodeJXL(file, needed));
  for (const Status& status : {Outcome(DecodeJXL(file, needed - 1)),
                               CheckJXLHeader(file, needed - 1)}) {
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().text().find("too large (64x48"), std::string::npos)
        << status.error().text();
    EXPECT_EQ(status.error().code(), image::kTooLargeCode);
  }
}

TEST(JxlTest, RefusesDamagedInput) {
  const std::string file = MakeJxl(Gradient(64, 48, PixelLayout::kRGB));
  std::string scrambled = file;
  // The first 20 bytes stay intact, so the file still starts like a JPEG XL and the failure comes
  // from what follows.
  for (size_t i = 20; i < file.size(); ++i) scrambled[i] ^= 0x5A;
  struct Case {
    std::string name, bytes, says;
  };
  // The space after \xE0 ends the hex escape; without it the zeros that follow would be read as
  // part of the same escape.
  const Case cases[] = {
      {"empty", "", "empty"},
      {"not jxl", "\xFF\xD8\xFF\xE0 0000000000", "not a JPEG XL"},
      {"cut in half", file.substr(0, file.size() / 2), "cut short"},
      {"cut short", file.substr(0, file.size() - 3), "cut short"},
      {"scrambled data", scrambled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = DecodeJXL(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().text().starts_with("JPEG XL: "));
    EXPECT_NE(decoded.error().text().find(c.says), std::string::npos)
        << decoded.error().text();
  }
}

}  // namespace
}  // namespace brevalo::basic::jxl
