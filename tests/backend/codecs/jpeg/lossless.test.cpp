/*
 * Tests the rewriting of finished JPEG streams without decoding them to pixels and coding them
 * anew. The helpers make a detailed source, tag it with an EXIF orientation and undo a turn with
 * TurboJPEG. Exactness is then judged by decoding both streams and comparing pixels for equality.
 * The result also reports the orientation found and whether the picture was turned, and the tests
 * check these against the decoded size.
 */
#include "backend/codecs/jpeg/lossless.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "backend/codecs/jpeg/exif.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::jpeg {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Gradient;
using testing::MakeIccProfile;

// Detail that a JPEG keeps many coefficients of.
Picture Detailed(int width, int height, PixelLayout layout) {
  // Adds noise from a fixed seed, so a run always sees the same picture. The top five bits give 0
  // to 31, less 16 a change of -16 to 15; the low bits of such a generator repeat too soon. The
  // clamp stops a wrap: 250 + 15 stays 255 and does not become 9.
  Picture p = Gradient(width, height, layout);
  uint32_t seed = 4242;
  for (uint8_t& v : p.pixels) {
    seed = seed * 1664525 + 1013904223;
    v = uint8_t(std::clamp(int(v) + int(seed >> 27) - 16, 0, 255));
  }
  return p;
}

// `jpeg` with an EXIF APP1 segment holding only `orientation`, after SOI.
std::string WithOrientation(const std::string& jpeg, int orientation) {
  const std::string exif =
      std::string("Exif\0\0", 6) + OrientationOnlyExif(orientation);
  // The length field counts itself, hence the 2, but not the marker.
  const size_t length = exif.size() + 2;
  std::string segment = "\xFF\xE1";
  segment += char(length >> 8);
  segment += char(length & 0xFF);
  return jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
}

// `jpeg` transformed by TurboJPEG (whole blocks only), or empty.
std::string Transformed(const std::string& jpeg, TJXOP op) {
  tjhandle handle = tjInitTransform();
  tjtransform t{};
  t.op = op;
  // Makes the transform fail when an edge has part blocks that cannot be moved, instead of leaving
  // them out of place. The result is then empty, and decoding it fails in the caller.
  t.options = TJXOPT_PERFECT;
  // A null pointer lets TurboJPEG allocate the output, which therefore goes back through tjFree,
  // after the copy into the string.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::string result;
  if (tjTransform(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                  jpeg.size(), 1, &out, &size, &t, 0) == 0) {
    result.assign(reinterpret_cast<char*>(out), size);
  }
  tjFree(out);
  tjDestroy(handle);
  return result;
}

int MaxDiff(const Picture& a, const Picture& b) {
  int most = 0;
  // Runs over the samples of `a` and reads `b` at the same index, so both must have the same size.
  // The caller asserts equal sides first.
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  }
  return most;
}

TEST(JpegLosslessTest, SmallerWithTheSamePixelsAndProfile) {
  for (PixelLayout layout : {PixelLayout::kRGB, PixelLayout::kGray}) {
    Picture p = Detailed(120, 90, layout);
    // The profile's colour space has to fit the layout, because the encoder leaves out one that
    // does not describe the picture.
    p.icc_profile =
        MakeIccProfile(layout == PixelLayout::kRGB ? "RGB " : "GRAY", 3, 3000);
    auto source = EncodeJPEG(p, 90);
    ASSERT_TRUE(source);
    auto optimised = OptimiseJPEG(*source, true);
    ASSERT_TRUE(optimised) << optimised.error().text();
    EXPECT_LT(optimised->bytes.size(), source->size());
    EXPECT_EQ(optimised->orientation, 1);
    EXPECT_FALSE(optimised->turned);
    auto before = DecodeJPEG(*source), after = DecodeJPEG(optimised->bytes);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->pixels, before->pixels);
    EXPECT_EQ(after->icc_profile, p.icc_profile);
  }
}

TEST(JpegLosslessTest, DropsEveryOtherMarker) {
  auto source = EncodeJPEG(Detailed(64, 48, PixelLayout::kRGB), 80);
  ASSERT_TRUE(source);
  auto optimised = OptimiseJPEG(WithOrientation(*source, 1), true);
  ASSERT_TRUE(optimised);
  EXPECT_EQ(optimised->bytes.find("Exif"), std::string::npos);
}

// Orientations turned upright, on a picture of whole 16x16 blocks (the
// 4:2:0 MCU). The coefficients are exactly the source's turned: turned back
// they decode to the very pixels of the source as stored. Decoded as they
// are, they show what the decoder shows for the tagged source, within the
// rounding of chroma upsampling and of the IDCT's passes, which a turn
// reorders.
TEST(JpegLosslessTest, TurnsOrientedPhotosUprightWhereTheSizeAllows) {
  const Picture p = Detailed(64, 32, PixelLayout::kRGB);
  auto plain = EncodeJPEG(p, 92);
  ASSERT_TRUE(plain);
  auto stored = DecodeJPEG(*plain);
  ASSERT_TRUE(stored);
  // Indexed by orientation; the first two entries only fill the places of 0 and 1. Mirrorings, the
  // half turn and both transpositions undo themselves. The quarter turns swap: 6 is shown by
  // turning 90 degrees clockwise, so ROT270 leads back, and 8 needs ROT90.
  const TJXOP back[9] = {TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                         TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                         TJXOP_ROT270, TJXOP_TRANSVERSE, TJXOP_ROT90};
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const std::string source = WithOrientation(*plain, orientation);
    auto optimised = OptimiseJPEG(source, true);
    ASSERT_TRUE(optimised) << optimised.error().text();
    EXPECT_EQ(optimised->orientation, orientation);
    EXPECT_TRUE(optimised->turned);

    // Turning back in the coefficient domain adds no rounding, so equality can be asked for here,
    // while the comparison with the decoder's own turn below needs a tolerance.
    auto returned =
        DecodeJPEG(Transformed(optimised->bytes, back[orientation]));
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->pixels, stored->pixels);

    auto shown = DecodeJPEG(source);  // upright by its tag
    auto turned = DecodeJPEG(optimised->bytes);
    ASSERT_TRUE(shown && turned);
    ASSERT_EQ(turned->width, shown->width);
    ASSERT_EQ(turned->height, shown->height);
    EXPECT_LE(MaxDiff(*turned, *shown), 4);
    EXPECT_LT(testing::MeanAbsDiff(*turned, *shown), 0.5);
  }
}

TEST(JpegLosslessTest, LeavesAPictureOfPartBlocksAsStored) {
  // In MCUs of 16x16, 61 leaves 13 columns and 37 leaves 5 rows. Turning would bring these part
  // blocks to the top or left, where JPEG cannot hold them.
  auto plain = EncodeJPEG(Detailed(61, 37, PixelLayout::kRGB), 90);
  ASSERT_TRUE(plain);
  const std::string source = WithOrientation(*plain, 6);
  auto optimised = OptimiseJPEG(source, true);
  ASSERT_TRUE(optimised);
  EXPECT_EQ(optimised->orientation, 6);
  EXPECT_FALSE(optimised->turned);
  auto stored = DecodeJPEG(*plain), after = DecodeJPEG(optimised->bytes);
  ASSERT_TRUE(stored && after);
  // The width stays 61 although the source was tagged 6, so the rewritten stream no longer makes
  // the decoder turn it. The returned orientation is what still tells a caller how to show the
  // picture.
  EXPECT_EQ(after->width, 61);
  EXPECT_EQ(after->pixels, stored->pixels);

  // Asked not to turn, even a picture of whole blocks stays as stored.
  auto whole = EncodeJPEG(Detailed(64, 32, PixelLayout::kRGB), 90);
  auto kept = OptimiseJPEG(WithOrientation(*whole, 6), false);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->turned);
  EXPECT_EQ(DecodeJPEG(kept->bytes)->pixels, DecodeJPEG(*whole)->pixels);
}

TEST(JpegLosslessTest, RefusesDamagedStreams) {
  auto source = EncodeJPEG(Detailed(64, 48, PixelLayout::kRGB), 80);
  ASSERT_TRUE(source);
  // The last case has a sound header and breaks off in its data, so it must be refused and not
  // rewritten as far as it goes.
  const std::string cases[] = {"", "not a jpeg at all",
                               source->substr(0, source->size() / 2)};
  for (const std::string& bytes : cases) {
    auto optimised = OptimiseJPEG(bytes, true);
    ASSERT_FALSE(optimised) << bytes.size();
    EXPECT_EQ(optimised.error().text().rfind("JPEG: ", 0), 0u);
  }
}

TEST(JpegLosslessTest, OrientationOnlyExifIsReadBack) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    // The writer gives the bare TIFF block, while the reader wants it behind the "Exif" prefix, as
    // it stands in the segment.
    EXPECT_EQ(ExifOrientation(std::string("Exif\0\0", 6) +
                              OrientationOnlyExif(orientation)),
              orientation);
  }
}

}  // namespace
}  // namespace brevalo::basic::jpeg
