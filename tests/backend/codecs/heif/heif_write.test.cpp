/*
 * Encodes generated pictures with EncodeHEIF and reads them back with DecodeHEIF, over several
 * layouts, depths and both codings. Metadata takes a second path: EXIF and XMP go in beside the
 * picture and are read out of the finished file by meta::ReadBlocks. Size against quality and the
 * refusal of an empty picture are checked last.
 */
#include "backend/codecs/heif/heif_write.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/codecs/heif/heif.h"
#include "backend/codecs/meta/metadata.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::heif {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;

Picture AsRgb(const Picture& p) {
  if (p.layout != PixelLayout::kGray) return p;
  Picture rgb = p;
  rgb.layout = PixelLayout::kRGB;
  // Three samples for each grey one. The loop takes its values from p, as the start of the resized
  // buffer is overwritten while it runs.
  rgb.pixels.resize(p.pixels.size() * 3);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    rgb.pixels[i * 3] = rgb.pixels[i * 3 + 1] = rgb.pixels[i * 3 + 2] =
        p.pixels[i];
  }
  return rgb;
}

TEST(HeifWrite, RoundTripsEveryLayoutCodingAndDepth) {
  struct Case {
    PixelLayout layout;
    HeifSettings settings;
    std::string_view brand;
    double max_diff;  // 0: every sample kept
  };
  // Settings not named keep their defaults. The lossless row has a limit of 0, which switches the
  // check from a mean difference to exact equality.
  const Case cases[] = {
      {PixelLayout::kRGB, {}, "heic", 3},
      {PixelLayout::kRGBA, {.subsample_chroma = true}, "heic", 4},
      {PixelLayout::kGray, {.depth = 10}, "heic", 3},
      {PixelLayout::kRGB, {.lossless = true}, "heic", 0},
      {PixelLayout::kRGBA, {.coding = Coding::kAv1, .effort = 9}, "avif", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << int(c.layout) << " depth " << c.settings.depth << " "
                 << c.brand << (c.settings.lossless ? " lossless" : ""));
    // Odd sides, which 4:2:0 has to pad.
    const Picture source = Gradient(45, 33, c.layout);
    auto file = EncodeHEIF(source, 90, c.settings);
    ASSERT_TRUE(file) << file.error().text();
    // The file starts with a four-byte size and "ftyp", so the major brand is at offset 8. It
    // tells the HEVC coding from AV1.
    EXPECT_EQ(file->substr(8, 4), c.brand);
    auto back = DecodeHEIF(*file);
    ASSERT_TRUE(back) << back.error().text();
    const Picture want = AsRgb(source);
    ASSERT_EQ(back->layout, want.layout);
    ASSERT_EQ(back->width, 45);
    ASSERT_EQ(back->height, 33);
    if (c.max_diff == 0) {
      EXPECT_EQ(back->pixels, want.pixels);
    } else {
      EXPECT_LT(MeanAbsDiff(*back, want), c.max_diff);
    }
  }
}

TEST(HeifWrite, CarriesTheProfileAndTheMetadataItems) {
  Picture p = Gradient(16, 16, PixelLayout::kRGB);
  p.icc_profile = MakeIccProfile("RGB ", 3);
  const std::string exif = testing::ExifWithOrientation(1);
  // A small but complete XMP packet; its dc:format value, image/heif, is the text looked for after
  // reading back.
  const std::string xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' "
      "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='image/heif'/>"
      "</rdf:RDF></x:xmpmeta>";
  auto file = EncodeHEIF(p, 60, {}, {exif, xmp});
  ASSERT_TRUE(file) << file.error().text();
  EXPECT_EQ(DecodeHEIF(*file)->icc_profile, p.icc_profile);
  meta::SourceBlocks read = meta::ReadBlocks(*file, meta::Choice::kAll, false);
  // Empty damage text means the reader found nothing wrong with the metadata it read.
  EXPECT_EQ(read.damage, "");
  EXPECT_NE(read.blocks.xmp.find("image/heif"), std::string::npos);
  // EXIF is checked for presence alone, not byte for byte.
  EXPECT_FALSE(read.blocks.exif.empty());

  // Without a profile or metadata: neither.
  auto plain = EncodeHEIF(Gradient(16, 16, PixelLayout::kRGB), 60, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(DecodeHEIF(*plain)->icc_profile, "");
  EXPECT_TRUE(
      meta::ReadBlocks(*plain, meta::Choice::kAll, false).blocks.empty());
}

TEST(HeifWrite, LowerQualityIsFewerBytesAndAnEmptyPictureIsRefused) {
  const Picture p = testing::Busy(64, 64, PixelLayout::kRGB);
  auto fine = EncodeHEIF(p, 90, {});
  auto coarse = EncodeHEIF(p, 20, {});
  // Both files must exist before their sizes are compared.
  ASSERT_TRUE(fine && coarse);
  EXPECT_LT(coarse->size(), fine->size());
  EXPECT_FALSE(EncodeHEIF(Picture{}, 80, {}));
}

}  // namespace
}  // namespace brevalo::basic::heif
