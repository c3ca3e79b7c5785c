#include "backend/codecs/heif/heif.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "backend/common/file.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::heif {
namespace {

Status Outcome(const Result<image::Picture>& decoded) {
  if (!decoded) return std::unexpected(decoded.error());
  return {};
}

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::HeifCodec;
using testing::MakeHeif;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;
using testing::PutBigEndian32;
using testing::StoredFor;

TEST(HeifTest, DecodesHeicAndAvifInEveryLayout) {
  for (HeifCodec codec : {HeifCodec::kHevc, HeifCodec::kAv1}) {
    for (PixelLayout layout : {PixelLayout::kRGB, PixelLayout::kRGBA}) {
      SCOPED_TRACE(::testing::Message() << int(codec) << "/" << int(layout));
      const Picture source = Gradient(64, 48, layout);
      const std::string file = MakeHeif(source, codec);
      EXPECT_TRUE(LooksLikeHEIF(file));
      EXPECT_TRUE(CheckHEIFHeader(file));
      auto decoded = DecodeHEIF(file);
      ASSERT_TRUE(decoded) << decoded.error().text();
      EXPECT_EQ(decoded->width, 64);
      EXPECT_EQ(decoded->height, 48);
      EXPECT_EQ(decoded->layout, layout);
      EXPECT_LT(MeanAbsDiff(*decoded, source), 6.0);
      EXPECT_TRUE(decoded->icc_profile.empty());
    }
  }
}

TEST(HeifTest, TurnsEveryOrientationUpright) {
  const Picture upright = Gradient(64, 48, PixelLayout::kRGB);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    auto decoded = DecodeHEIF(MakeHeif(StoredFor(upright, orientation),
                                       HeifCodec::kHevc, orientation));
    ASSERT_TRUE(decoded) << decoded.error().text();
    ASSERT_EQ(decoded->width, 64);
    ASSERT_EQ(decoded->height, 48);
    EXPECT_LT(MeanAbsDiff(*decoded, upright), 6.0);
  }
}

// Writers that leave the container's rotation out say it in the EXIF item;
// where the container turns the picture, its EXIF orientation (phones write
// both) must not turn it again.
TEST(HeifTest, TurnsByTheExifOrientationOnlyWithoutRotationProperties) {
  const Picture upright = Gradient(64, 48, PixelLayout::kRGB);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string exif = testing::ExifWithOrientation(orientation);
    const Picture stored = StoredFor(upright, orientation);
    const std::string by_exif = MakeHeif(stored, HeifCodec::kHevc, 1, exif);
    const std::string by_both =
        MakeHeif(stored, HeifCodec::kHevc, orientation, exif);
    EXPECT_FALSE(HasTransform(by_exif));
    EXPECT_EQ(HasTransform(by_both), orientation != 1);
    for (const std::string& file : {by_exif, by_both}) {
      auto decoded = DecodeHEIF(file);
      ASSERT_TRUE(decoded) << decoded.error().text();
      ASSERT_EQ(decoded->width, 64);
      ASSERT_EQ(decoded->height, 48);
      EXPECT_LT(MeanAbsDiff(*decoded, upright), 6.0);
    }
  }
}

TEST(HeifTest, KeepsTheColourProfile) {
  Picture source = Gradient(64, 48, PixelLayout::kRGB);
  source.icc_profile = MakeIccProfile("RGB ", 7, 600);
  for (HeifCodec codec : {HeifCodec::kHevc, HeifCodec::kAv1}) {
    auto decoded = DecodeHEIF(MakeHeif(source, codec));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->icc_profile, source.icc_profile);
  }
}

// Every "ispe" property's width and height, which the size check reads.
void SetStoredSize(std::string& file, uint32_t width, uint32_t height) {
  size_t at = file.find("ispe");
  ASSERT_NE(at, std::string::npos);
  for (; at != std::string::npos; at = file.find("ispe", at + 1)) {
    PutBigEndian32(&file, at + 8, width);  // after version and flags
    PutBigEndian32(&file, at + 12, height);
  }
}

TEST(HeifTest, RefusesATooLargePictureBeforeDecodingIt) {
  const Picture source = Gradient(64, 48, PixelLayout::kRGB);
  const std::string file = MakeHeif(source, HeifCodec::kHevc);
  // The limit itself: one byte short of the decoded buffer.
  const uint64_t needed = 64 * 48 * 3;
  EXPECT_TRUE(DecodeHEIF(file, needed));
  auto small = DecodeHEIF(file, needed - 1);
  ASSERT_FALSE(small);
  EXPECT_NE(small.error().text().find("too large"), std::string::npos)
      << small.error().text();

  // A header that claims 30000 x 30000 over 64 x 48 of coded data: were
  // the data decoded first, the failure would be the decoder's.
  std::string huge = file;
  SetStoredSize(huge, 30000, 30000);
  for (const Status& status :
       {Outcome(DecodeHEIF(huge)), CheckHEIFHeader(huge)}) {
    ASSERT_FALSE(status);
    EXPECT_NE(status.error().text().find("too large (30000x30000"),
              std::string::npos)
        << status.error().text();
    EXPECT_EQ(status.error().code(), image::kTooLargeCode);
  }
}

TEST(HeifTest, RefusesDamagedInput) {
  const std::string file =
      MakeHeif(Gradient(64, 48, PixelLayout::kRGB), HeifCodec::kHevc);
  // HEVC decoding conceals damage to the coded data itself (the picture
  // comes out wrong, not refused), so the damage here is to the boxes.
  std::string scrambled_boxes = file;
  for (size_t i = 24; i < 200; ++i) scrambled_boxes[i] ^= 0x5A;
  struct Case {
    std::string name, bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not heif", "\x89PNG\r\n\x1A\n0000000000000000"},
      {"header only", file.substr(0, 40)},
      {"cut in half", file.substr(0, file.size() / 2)},
      {"cut short", file.substr(0, file.size() - 10)},
      {"scrambled container", scrambled_boxes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = DecodeHEIF(c.bytes);
    ASSERT_FALSE(decoded);
    EXPECT_TRUE(decoded.error().text().starts_with("HEIF: "))
        << decoded.error().text();
  }
}

// A 760-byte file, damaged by a fuzzer: its 12x9 primary image is an
// overlay whose canvas claims 26990x26112 pixels. Decoding it once made
// libheif allocate three 700 MB planes before it read any image data.
TEST(HeifTest, RefusesACanvasLargerThanItsPictureWithoutAllocatingIt) {
  auto file = ReadFile(BREVALO_SOURCE_DIR
                       "/fuzz/corpus/heif_decode/"
                       "overlay-canvas-oom.heic");
  ASSERT_TRUE(file) << file.error().text();
  auto decoded = DecodeHEIF(*file);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().text().find("26990x26112"), std::string::npos)
      << decoded.error().text();
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512 * 1024) << "peak KB";
}

}  // namespace
}  // namespace brevalo::basic::heif
