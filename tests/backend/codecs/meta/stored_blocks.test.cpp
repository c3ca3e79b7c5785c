/*
 * Checks the readers that pull Exif and XMP metadata out of HEIF and JPEG XL containers, and the
 * helpers that find the TIFF stream in an Exif payload and read its orientation.
 * ExifWithOrientation supplies a small TIFF stream, which is wrapped in a payload, a HEIF or a
 * hand-built JPEG XL container and must come back unchanged, without its wrapping.
 */
#include "backend/codecs/meta/stored_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "backend/picture/picture.h"
#include "support/modern_fixtures.h"
#include "support/picture_fixtures.h"

namespace brevalo::basic::meta {
namespace {

using image::PixelLayout;
using testing::ExifWithOrientation;
using testing::Gradient;
using testing::HeifCodec;

// The explicit size keeps NUL bytes inside the literal; a string made from the pointer alone would
// end at the first one.
std::string S(const char* bytes, size_t size) { return {bytes, size}; }

TEST(StoredBlocksTest, FindsTheTiffStreamOfAnExifPayload) {
  const std::string tiff = ExifWithOrientation(6);
  const std::string exif_header = S("Exif\0\0", 6);
  struct Case {
    const char* what;
    std::string payload;
    std::string expected;
  };
  // An Exif payload starts with a four-byte big-endian offset, counted from the byte after it, to
  // the TIFF header. The value 6 skips the six bytes of the JPEG header. Where the offset is
  // absent, misses that header or points past the end (0x1000 is 4096), the stream must still be
  // found by its own TIFF header.
  const Case cases[] = {
      {"offset 0", S("\0\0\0\0", 4) + tiff, tiff},
      {"offset past the JPEG header", S("\0\0\0\x06", 4) + exif_header + tiff,
       tiff},
      {"offset 0 before the JPEG header", S("\0\0\0\0", 4) + exif_header + tiff,
       tiff},
      {"no offset, the JPEG header", exif_header + tiff, tiff},
      {"an offset past the end", S("\0\0\x10\0", 4) + tiff, tiff},
      {"big-endian", S("\0\0\0\0MM\0*\0\0\0\x08", 12), S("MM\0*\0\0\0\x08", 8)},
      {"no TIFF header", S("\0\0\0\0garbage!", 12), ""},
      {"too short", "\x01", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::string(TiffOfExifPayload(c.payload)), c.expected);
  }
}

TEST(StoredBlocksTest, ReadsTheOrientationOfAnExifStream) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    EXPECT_EQ(OrientationOf(ExifWithOrientation(orientation)), orientation);
  }
  EXPECT_EQ(OrientationOf(""), 1);
  // A TIFF stream with one entry takes at least 8 + 2 + 12 = 22 bytes, so 19 cannot hold a whole
  // entry. The answer is then 1, upright, as for a stream with no bytes.
  EXPECT_EQ(OrientationOf(ExifWithOrientation(6).substr(0, 19)), 1);
}

TEST(StoredBlocksTest, ReadsTheExifItemOfAHeif) {
  const image::Picture picture = Gradient(16, 16, PixelLayout::kRGB);
  for (HeifCodec codec : {HeifCodec::kHevc, HeifCodec::kAv1}) {
    const std::string tiff = ExifWithOrientation(3);
    auto read = ReadHeifItems(testing::MakeHeif(picture, codec, 1, tiff));
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->exif, tiff);
    EXPECT_EQ(read->xmp, "");
    // The same picture without an Exif item reads successfully: missing metadata is not an error.
    auto none = ReadHeifItems(testing::MakeHeif(picture, codec));
    ASSERT_TRUE(none) << none.error().text();
    EXPECT_EQ(none->exif, "");
  }
}

// A JPEG XL container put together by hand: signature, ftyp, the two
// metadata boxes (one compressed or not), then the codestream.
std::string Box(std::string_view type, std::string_view payload) {
  // The four placeholder bytes must exist before the size is written over them. The size counts
  // itself and the type as well as the payload, so the 12-byte ftyp payload makes a box of 20.
  std::string box(4, '\0');
  testing::PutBigEndian32(&box, 0, uint32_t(8 + payload.size()));
  box.append(type);
  box.append(payload);
  return box;
}

TEST(StoredBlocksTest, ReadsTheExifAndXmlBoxesOfAJpegXl) {
  const std::string codestream =
      testing::MakeJxl(Gradient(8, 8, PixelLayout::kRGB));
  const std::string tiff = ExifWithOrientation(8);
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  const std::string file = S("\0\0\0\x0cJXL \r\n\x87\n", 12) +
                           Box("ftyp", S("jxl \0\0\0\0jxl ", 12)) +
                           Box("Exif", S("\0\0\0\0", 4) + tiff) +
                           Box("xml ", xmp) + Box("jxlc", codestream);
  auto read = ReadJxlBoxes(file);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->exif, tiff);
  EXPECT_EQ(read->xmp, xmp);
  // A bare codestream has no boxes.
  auto bare = ReadJxlBoxes(codestream);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->exif, "");
  EXPECT_EQ(bare->xmp, "");
  // Cut short inside the Exif box: nothing half read is given.
  auto cut = ReadJxlBoxes(file.substr(0, 40));
  // The signature takes 12 bytes and ftyp 20, so a cut at 40 leaves the eight-byte header of the
  // Exif box and none of its payload. Both a refusal and a result without Exif are accepted.
  if (cut) EXPECT_EQ(cut->exif, "");
}

TEST(StoredBlocksTest, RefusesDamagedContainers) {
  const std::string heif =
      testing::MakeHeif(Gradient(16, 16, PixelLayout::kRGB), HeifCodec::kHevc,
                        1, ExifWithOrientation(6));
  // The HEIF reader has to refuse a container cut after 40 bytes, unlike the JPEG XL reader above,
  // which may also return a result.
  EXPECT_FALSE(ReadHeifItems(heif.substr(0, 40)));
  EXPECT_FALSE(ReadHeifItems("not a heif at all"));
  EXPECT_FALSE(ReadHeifItems(""));
}

}  // namespace
}  // namespace brevalo::basic::meta
