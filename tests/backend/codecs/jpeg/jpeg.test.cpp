/*
 * Tests the JPEG codec by round trips through its own encoder and decoder, and by looking into the
 * streams between them. Small parsers walk the marker segments or ask libjpeg for the header, so
 * that sampling, tables and scan type are checked apart from the pixels. Other helpers build what
 * the encoder does not write, such as CMYK streams and EXIF segments, or damage a good stream at a
 * known offset. The later groups compare two encodings of one picture that differ in a single
 * setting, by size, by header and by decoded pixels.
 */
#include "backend/codecs/jpeg/jpeg.h"

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <cstdlib>
#include <string>
#include <vector>

#include "support/picture_fixtures.h"

namespace brevalo::basic::jpeg {
namespace {

using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::Gradient;
using testing::MakeIccProfile;
using testing::MeanAbsDiff;
using testing::Solid;

// A failed encoding is recorded and gives an empty string, so the calling test goes on and then
// fails where it decodes or searches the bytes.
std::string Encode(const Picture& p, int64_t quality = 90) {
  auto bytes = EncodeJPEG(p, quality);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().text();
  return bytes.value_or("");
}

// Offset of the first marker `code` (the 0xFF byte), or npos.
size_t FindMarker(const std::string& jpeg, uint8_t code) {
  // The walk starts behind the two bytes of SOI. The bound keeps the marker and its length field,
  // four bytes in all, inside the string.
  for (size_t i = 2; i + 3 < jpeg.size();) {
    // Segments follow each other without gaps, so another byte here means that the walk has lost
    // its place.
    if (uint8_t(jpeg[i]) != 0xFF) return std::string::npos;
    if (uint8_t(jpeg[i + 1]) == code) return i;
    // Entropy-coded data follows the scan header and has no lengths to step over. The test for
    // `code` comes first, so a search for 0xDA itself still succeeds.
    if (uint8_t(jpeg[i + 1]) == 0xDA) return std::string::npos;  // scan
    // The big-endian length counts its own two bytes but not the marker: a segment at 2 with
    // length 16 is followed by one at 2 + 2 + 16 = 20.
    i += 2 + (uint8_t(jpeg[i + 2]) << 8 | uint8_t(jpeg[i + 3]));
  }
  return std::string::npos;
}

TEST(JpegTest, RoundTripsColourAndGrey) {
  for (PixelLayout layout : {PixelLayout::kRGB, PixelLayout::kGray}) {
    Picture source = Gradient(64, 48, layout);
    auto decoded = DecodeJPEG(Encode(source));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(decoded->width, 64);
    EXPECT_EQ(decoded->height, 48);
    EXPECT_EQ(decoded->layout, layout);
    EXPECT_LT(MeanAbsDiff(*decoded, source), 3.0);
    EXPECT_TRUE(ValidateJPEG(Encode(source)));
  }
}

TEST(JpegTest, GreyIsOneComponentAndColourIs420) {
  std::string grey = Encode(Solid(16, 16, PixelLayout::kGray, {90}));
  // Behind the marker come length (2 bytes), precision (1), height (2) and width (2), which puts
  // the component count at offset 9. Three bytes for each component follow: id, sampling, table.
  // The sampling bytes are therefore at 11, 14 and 17, with the horizontal factor in the high four
  // bits.
  size_t sof = FindMarker(grey, 0xC0);  // baseline
  ASSERT_NE(sof, std::string::npos);
  EXPECT_EQ(grey[sof + 9], 1);  // component count

  std::string colour = Encode(Gradient(32, 32, PixelLayout::kRGB));
  sof = FindMarker(colour, 0xC0);
  ASSERT_NE(sof, std::string::npos);
  ASSERT_EQ(colour[sof + 9], 3);
  EXPECT_EQ(uint8_t(colour[sof + 11]), 0x22);  // Y: 2x2
  EXPECT_EQ(uint8_t(colour[sof + 14]), 0x11);  // Cb: 1x1
  EXPECT_EQ(uint8_t(colour[sof + 17]), 0x11);  // Cr: 1x1
}

TEST(JpegTest, QualityIsClampedTo1Through100) {
  Picture p = Gradient(40, 40, PixelLayout::kRGB);
  struct Case {
    int64_t given, same_as;
  };
  // Clamping is shown by equal bytes, not by similar pixels. The comparison of 1 with 100 after
  // the loop shows that quality does change the bytes, without which these equalities would prove
  // nothing.
  for (Case c : {Case{0, 1}, Case{-40, 1}, Case{101, 100}, Case{9999, 100}}) {
    EXPECT_EQ(Encode(p, c.given), Encode(p, c.same_as)) << c.given;
  }
  EXPECT_NE(Encode(p, 1), Encode(p, 100));
}

TEST(JpegTest, AlphaIsPremultipliedAway) {
  Picture p = Solid(16, 16, PixelLayout::kRGBA, {255, 255, 255, 0});
  for (int y = 0; y < 16; ++y) {
    // The right half gets alpha 128, so white becomes 255 * 128 / 255 = 128 there; the left half
    // keeps alpha 0 and becomes black. The edge at x = 8 is a block border, and the samples at x =
    // 1 and x = 13 stay clear of it.
    for (int x = 8; x < 16; ++x) p.row(y)[x * 4 + 3] = 128;  // half white
  }
  auto decoded = DecodeJPEG(Encode(p, 100));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->layout, PixelLayout::kRGB);
  const uint8_t* row = decoded->row(8);
  EXPECT_LE(row[1 * 3], 3);          // transparent white: black
  EXPECT_NEAR(row[13 * 3], 128, 3);  // half-transparent white: mid grey
}

TEST(JpegTest, RefusesEmptyAndOversizedPictures) {
  EXPECT_FALSE(EncodeJPEG(Picture{}, 80));
  // The frame header stores width and height in 16 bits, so 65536 cannot be written at all.
  // libjpeg stops a little earlier, at 65500, which is the width that must still pass below.
  auto wide = EncodeJPEG(Solid(65536, 1, PixelLayout::kGray, {1}), 80);
  ASSERT_FALSE(wide);
  EXPECT_NE(wide.error().text().find("too large"), std::string::npos);
  EXPECT_EQ(wide.error().code(), image::kTooLargeCode);
  EXPECT_FALSE(EncodeJPEG(Solid(1, 65536, PixelLayout::kRGB, {1, 2, 3}), 80));
  EXPECT_TRUE(EncodeJPEG(Solid(65500, 2, PixelLayout::kGray, {1}), 80));
}

TEST(JpegTest, CarriesTheIccProfile) {
  // An APP2 segment holds at most 65519 profile bytes beside its 14-byte ICC header, so 200000
  // bytes need four segments, which the decoder has to join in order.
  for (size_t size : {0, 200000}) {  // 200 kB needs several APP2 segments
    Picture p = Gradient(24, 24, PixelLayout::kRGB);
    p.icc_profile = MakeIccProfile("RGB ", 7, size);
    auto decoded = DecodeJPEG(Encode(p));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->icc_profile, p.icc_profile) << size;
  }
  // A profile that does not describe the picture's colours is left out.
  Picture grey = Gradient(24, 24, PixelLayout::kGray);
  grey.icc_profile = MakeIccProfile("RGB ");
  auto decoded = DecodeJPEG(Encode(grey));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->icc_profile, "");
  grey.icc_profile = MakeIccProfile("GRAY");
  decoded = DecodeJPEG(Encode(grey));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->icc_profile, grey.icc_profile);
}

// A flat CMYK JPEG as Photoshop writes it: inverted samples and an Adobe
// marker (libjpeg adds the marker for CMYK).
std::string CmykJpeg(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard error manager ends the process on a fatal error, so the calls below need no
  // checks. It must be in place before the compressor is created, which may already report through
  // it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer libjpeg allocates the memory itself and enlarges it as needed. Pointer and
  // size are final only after jpeg_finish_compress, and the caller then owns the buffer.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  // The defaults depend on the input colour space, so that is set first; the quality comes after,
  // since the defaults would overwrite it. CMYK input is stored as CMYK, without conversion.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), {c, m, y, k});
  while (cinfo.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  // The memory came from malloc inside libjpeg and outlives jpeg_destroy_compress, so it is
  // released here, after the copy.
  std::free(buffer);
  return out;
}

TEST(JpegTest, DecodesCmykToRgb) {
  struct Case {
    uint8_t c, m, y, k;  // inverted: 255 is no ink
    uint8_t r, g, b;
  };
  // With inverted samples a colour channel is ink times black over 255: 255 * 128 / 255 = 128 for
  // the half black row, and 0 * 255 / 255 = 0 for green and blue in the red one.
  const Case cases[] = {
      {255, 0, 0, 255, 255, 0, 0},          // magenta + yellow: red
      {255, 255, 255, 255, 255, 255, 255},  // no ink: white
      {255, 255, 255, 0, 0, 0, 0},          // full black
      {255, 255, 255, 128, 128, 128, 128},  // half black: grey
  };
  for (const Case& c : cases) {
    auto decoded = DecodeJPEG(CmykJpeg(c.c, c.m, c.y, c.k));
    ASSERT_TRUE(decoded) << decoded.error().text();
    ASSERT_EQ(decoded->layout, PixelLayout::kRGB);
    const uint8_t* px = decoded->row(8) + 8 * 3;
    EXPECT_NEAR(px[0], c.r, 3);
    EXPECT_NEAR(px[1], c.g, 3);
    EXPECT_NEAR(px[2], c.b, 3);
  }
}

// An APP1 segment holding an EXIF block with one orientation entry.
std::string ExifSegment(uint16_t orientation, bool little_endian) {
  // The lengths are given because the byte order marks contain a NUL, at which a plain C string
  // would end.
  std::string tiff =
      little_endian ? std::string("II\x2A\0", 4) : std::string("MM\0\x2A", 4);
  auto put16 = [&](uint16_t v) {
    if (little_endian) {
      tiff += char(v & 0xff), tiff += char(v >> 8);
    } else {
      tiff += char(v >> 8), tiff += char(v & 0xff);
    }
  };
  auto put32 = [&](uint32_t v) {
    if (little_endian) {
      put16(uint16_t(v & 0xffff)), put16(uint16_t(v >> 16));
    } else {
      put16(uint16_t(v >> 16)), put16(uint16_t(v & 0xffff));
    }
  };
  // Offsets count from the byte order mark. Four bytes of mark and four of offset make 8, so the
  // directory follows at once.
  put32(8);  // IFD0 offset
  put16(1);  // entry count
  // One entry of 12 bytes: tag 0x0112 (orientation), type 3 (16-bit), count 1, then the value
  // field of four bytes. A short value stands at the front of that field in both byte orders, so
  // the padding comes last.
  put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
  put32(0);  // no next IFD
  std::string payload = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1";
  // The segment length is big-endian whatever order the TIFF block uses, and counts itself but not
  // the marker. Here the payload is 6 + 26 = 32 bytes, so the field says 34.
  segment += char((payload.size() + 2) >> 8);
  segment += char((payload.size() + 2) & 0xff);
  return segment + payload;
}

// A 32x16 grey picture of eight flat 8x8 blocks, "ABCD" over "EFGH"; grey
// blocks survive JPEG almost exactly.
Picture Blocks() {
  Picture p = Solid(32, 16, PixelLayout::kGray, {0});
  // The levels lie 30 apart, from 20 for A to 20 + 30 * 7 = 230 for H, so coding noise cannot turn
  // one letter into another.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x)
      p.row(y)[x] = uint8_t(20 + 30 * (y / 8 * 4 + x / 8));
  }
  return p;
}

// The block letters of a decoded picture, row by row ("AE/BF/...").
std::string ReadBlocks(const Picture& p) {
  std::string out;
  for (int by = 0; by < p.height / 8; ++by) {
    if (by > 0) out += '/';
    for (int bx = 0; bx < p.width / 8; ++bx) {
      // The middle of a block is read, away from its edges. Adding 15 before the division rounds
      // to the nearest level: 35 through 64 all read as B, whose true value is 50.
      int v = p.row(by * 8 + 4)[bx * 8 + 4];
      out += char('A' + (v - 20 + 15) / 30);
    }
  }
  return out;
}

TEST(JpegTest, TurnsExifOrientedPicturesUpright) {
  struct Case {
    uint16_t orientation;
    const char* expected;
  };
  // Orientations 5 to 8 swap the sides, so the 32x16 picture becomes 16x32 and reads as four rows
  // of two letters. The values 0 and 9 are outside the range of EXIF and must act like 1.
  const Case cases[] = {
      {1, "ABCD/EFGH"},   {2, "DCBA/HGFE"},   {3, "HGFE/DCBA"},
      {4, "EFGH/ABCD"},   {5, "AE/BF/CG/DH"}, {6, "EA/FB/GC/HD"},
      {7, "HD/GC/FB/EA"}, {8, "DH/CG/BF/AE"}, {0, "ABCD/EFGH"},
      {9, "ABCD/EFGH"},
  };
  const std::string plain = Encode(Blocks(), 95);
  ASSERT_EQ(ReadBlocks(*DecodeJPEG(plain)), "ABCD/EFGH");
  for (const Case& c : cases) {
    for (bool little : {false, true}) {
      // The segment goes directly behind the two bytes of SOI; the rest of the stream stays as it
      // was, so the tag alone accounts for a different result.
      std::string tagged = plain.substr(0, 2) +
                           ExifSegment(c.orientation, little) + plain.substr(2);
      auto decoded = DecodeJPEG(tagged);
      ASSERT_TRUE(decoded) << decoded.error().text();
      EXPECT_EQ(ReadBlocks(*decoded), c.expected)
          << "orientation " << c.orientation << (little ? " II" : " MM");
      // The output is upright and says nothing about orientation.
      std::string again = Encode(*decoded, 95);
      EXPECT_EQ(again.find("Exif"), std::string::npos);
      EXPECT_EQ(ReadBlocks(*DecodeJPEG(again)), c.expected);
    }
  }
}

TEST(JpegTest, DamagedExifIsIgnored) {
  const std::string plain = Encode(Blocks(), 95);
  std::string segment = ExifSegment(6, false);
  // IFD0 offset far beyond the segment.
  segment[4 + 6 + 4] = '\x7F';
  auto decoded = DecodeJPEG(plain.substr(0, 2) + segment + plain.substr(2));
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(ReadBlocks(*decoded), "ABCD/EFGH");
}

TEST(JpegTest, RefusesBadInputClearly) {
  const std::string good = Encode(Gradient(64, 64, PixelLayout::kRGB));
  std::string huge = good;
  size_t sof = FindMarker(huge, 0xC0);
  // Height and width stand behind marker, length and precision, at 5 and 7. A side of 60000 is
  // legal in JPEG, so it is the decoded size, 60000 * 60000 * 3 bytes or 10.8 GB, that has to be
  // refused.
  testing::PutBigEndian16(&huge, sof + 5, 60000);  // height
  testing::PutBigEndian16(&huge, sof + 7, 60000);  // width
  // A marker in the middle of the entropy-coded data.
  const size_t scan = good.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  std::string corrupt = good;
  const size_t middle = (scan + good.size()) / 2;
  // In entropy-coded data a real 0xFF is followed by a zero byte, so this pair reads as a marker
  // (a restart marker) where none belongs.
  corrupt[middle] = char(0xFF);
  corrupt[middle + 1] = char(0xD3);
  std::string no_end = good.substr(0, good.size() - 2);  // EOI missing
  // Eight bytes of signature, four of chunk length and four of chunk type. The length 16 is given
  // because the chunk length starts with NULs.
  const std::string png_bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  struct Case {
    const char* name;
    std::string data;
    const char* message;
    bool header_passes;  // the damage lies after the first scan's start
  };
  const Case cases[] = {
      {"empty", "", "empty", false},
      {"just SOI", "\xFF\xD8", "", false},
      {"cut before the scan", good.substr(0, scan), "", false},
      {"truncated", good.substr(0, good.size() * 6 / 10), "Premature end",
       true},
      {"without EOI", no_end, "", true},
      {"corrupt", corrupt, "Corrupt JPEG data", true},
      {"huge", huge, "too large", false},
      {"mislabelled PNG", png_bytes, "Not a JPEG file", false},
      {"text", "hello, world", "Not a JPEG file", false},
  };
  for (const Case& c : cases) {
    auto decoded = DecodeJPEG(c.data);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().text().find(c.message), std::string::npos)
        << c.name << ": " << decoded.error().text();
    EXPECT_EQ(decoded.error().text().rfind("JPEG: ", 0), 0u);
    // The message is a char pointer, and comparing two of those would compare addresses; the
    // string_view makes it a comparison of text.
    EXPECT_EQ(decoded.error().code(), c.message == std::string_view("too large")
                                          ? image::kTooLargeCode
                                          : "")
        << c.name;
    auto validated = ValidateJPEG(c.data);
    ASSERT_FALSE(validated) << c.name;
    // Validation must report the very error of the decoder, not merely fail as well.
    EXPECT_EQ(validated.error(), decoded.error()) << c.name;
    auto header = CheckJPEGHeader(c.data);
    // The header check ends at the first scan, so damage behind that point passes it: the
    // truncated, unended and corrupt streams do, the others do not.
    EXPECT_EQ(header.has_value(), c.header_passes) << c.name;
    if (!header && c.message == std::string_view("too large")) {
      EXPECT_EQ(header.error(), decoded.error()) << c.name;
    }
  }
  EXPECT_TRUE(CheckJPEGHeader(good));
}

TEST(JpegTest, RefusesPicturesAboveTheByteLimitBeforeDecoding) {
  const std::string jpeg = Encode(Gradient(100, 50, PixelLayout::kRGB));
  // The picture takes 100 * 50 * 3 = 15000 bytes. The limit is inclusive: 15000 passes and 14999
  // is refused, alike in decoding, validation and the header check.
  EXPECT_TRUE(DecodeJPEG(jpeg, 15000));
  EXPECT_TRUE(ValidateJPEG(jpeg, 15000));
  auto refused = DecodeJPEG(jpeg, 14999);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("more than the limit of 14999"),
            std::string::npos)
      << refused.error().text();
  EXPECT_EQ(refused.error().code(), image::kTooLargeCode);
  EXPECT_FALSE(ValidateJPEG(jpeg, 14999));
  EXPECT_TRUE(CheckJPEGHeader(jpeg, 15000));
  EXPECT_FALSE(CheckJPEGHeader(jpeg, 14999));
}

// What a stream's header says, as libjpeg reads it.
struct Header {
  bool progressive = false;
  int y_sampling = 0;  // h * 16 + v of the first component
  int components = 0;
  std::vector<unsigned> luma, chroma;  // quantisers, natural order
};

// Asks libjpeg instead of the codec under test, so a mistake made alike by its encoder and decoder
// would still show. It reads the header only and decodes no pixels. A stream libjpeg cannot read
// ends the process through the standard error manager.
Header ReadHeader(const std::string& jpeg) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
               jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  Header h;
  h.progressive = cinfo.progressive_mode;
  h.components = cinfo.num_components;
  // Packed as in the frame header, so 2x2 sampling gives 2 * 16 + 2 = 0x22.
  h.y_sampling =
      cinfo.comp_info[0].h_samp_factor * 16 + cinfo.comp_info[0].v_samp_factor;
  for (int t = 0; t < 2; ++t) {
    // A slot that the stream does not fill is null, and its vector then stays empty. The values
    // are copied because the tables go away with the decompressor.
    if (cinfo.quant_tbl_ptrs[t] == nullptr) continue;
    auto& out = t == 0 ? h.luma : h.chroma;
    for (int i = 0; i < 64; ++i)
      out.push_back(cinfo.quant_tbl_ptrs[t]->quantval[i]);
  }
  jpeg_destroy_decompress(&cinfo);
  return h;
}

// Every Huffman table segment before the first scan, concatenated.
std::string HuffmanTables(const std::string& jpeg) {
  // Takes the same steps as FindMarker but keeps whole segments, marker and length included. It
  // stops at the first scan, so tables that a progressive stream defines between later scans are
  // not part of the result.
  std::string tables;
  for (size_t i = 2; i + 3 < jpeg.size();) {
    const uint8_t code = uint8_t(jpeg[i + 1]);
    const size_t length = uint8_t(jpeg[i + 2]) << 8 | uint8_t(jpeg[i + 3]);
    if (code == 0xDA) break;
    if (code == 0xC4) tables += jpeg.substr(i, 2 + length);
    i += 2 + length;
  }
  return tables;
}

std::string EncodeWith(const Picture& p, const JpegSettings& settings,
                       int64_t quality = 80) {
  auto bytes = EncodeJPEG(p, quality, settings);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().text();
  return bytes.value_or("");
}

TEST(JpegSettingsTest, ScansAndChromaFollowTheSettings) {
  struct Case {
    const char* name;
    JpegSettings settings;
    bool progressive;
    int y_sampling;
  };
  // The sampling byte is 0x22 for chroma at half size both ways and 0x11 for whole chroma. Both
  // settings are crossed, so that neither can switch the other.
  const Case cases[] = {
      {"defaults", {}, false, 0x22},
      {"progressive", {.progressive = true}, true, 0x22},
      {"4:4:4", {.subsample_chroma = false}, false, 0x11},
      {"progressive 4:4:4",
       {.progressive = true, .subsample_chroma = false},
       true,
       0x11},
  };
  const Picture source = Busy(48, 40, PixelLayout::kRGB);
  for (const Case& c : cases) {
    const std::string jpeg = EncodeWith(source, c.settings);
    const Header h = ReadHeader(jpeg);
    EXPECT_EQ(h.progressive, c.progressive) << c.name;
    // The frame marker is searched for apart from libjpeg's reading: 0xC2 begins a progressive
    // frame, and FindMarker gives npos for a baseline one.
    EXPECT_EQ(FindMarker(jpeg, 0xC2) != std::string::npos, c.progressive)
        << c.name;  // SOF2
    EXPECT_EQ(h.y_sampling, c.y_sampling) << c.name;
    auto decoded = DecodeJPEG(jpeg);
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_LT(MeanAbsDiff(*decoded, source), 30.0) << c.name;  // the picture
  }
  // Whole chroma keeps the stripes' colours closer.
  auto sub = DecodeJPEG(EncodeWith(source, {}, 95));
  auto full = DecodeJPEG(EncodeWith(source, {.subsample_chroma = false}, 95));
  ASSERT_TRUE(sub && full);
  EXPECT_LT(MeanAbsDiff(*full, source), MeanAbsDiff(*sub, source));
  // Grey stays one component whatever the chroma setting.
  const Header grey = ReadHeader(EncodeWith(Busy(16, 16, PixelLayout::kGray),
                                            {.subsample_chroma = false}));
  EXPECT_EQ(grey.components, 1);
}

TEST(JpegSettingsTest, OptimisedAndProgressiveCodingLoseNothingAndSaveBytes) {
  const Picture source = Busy(64, 64, PixelLayout::kRGB);
  const std::string standard = EncodeWith(source, {});
  const auto pixels = DecodeJPEG(standard);
  ASSERT_TRUE(pixels);
  // Progressive alone is enough for tables of its own, since libjpeg always optimises them in that
  // mode; the standard tables are made for baseline coding.
  for (JpegSettings settings : {JpegSettings{.optimize_coding = true},
                                JpegSettings{.progressive = true}}) {
    const std::string jpeg = EncodeWith(source, settings);
    EXPECT_NE(HuffmanTables(jpeg), HuffmanTables(standard));
    EXPECT_LT(jpeg.size(), standard.size());
    auto decoded = DecodeJPEG(jpeg);
    ASSERT_TRUE(decoded);
    // Equal pixels show that only the entropy coding differs. A change in quantisation or sampling
    // would show here even if the sizes still looked right.
    EXPECT_EQ(decoded->pixels, pixels->pixels);  // the same coefficients
  }
  // Without optimising, the tables are the standard's whatever the picture.
  EXPECT_EQ(
      HuffmanTables(standard),
      HuffmanTables(EncodeWith(Solid(8, 8, PixelLayout::kRGB, {1, 2, 3}), {})));
}

TEST(JpegSettingsTest, QuantisationTablesAreThePublishedOnesScaled) {
  const Picture source = Gradient(16, 16, PixelLayout::kRGB);
  // At quality 50 the base tables are used as they are (clamped to 255 for
  // baseline); at 75 they are halved.
  struct Case {
    int table;
    int64_t quality;
    int index;  // natural order
    unsigned luma, chroma;
  };
  // Index 0 is the DC step, 7 the end of the first row and 63 the highest frequency. Table 3 shows
  // that clamping comes after scaling: its last step is 255 at quality 50 but 209 at 75, half of
  // about 418. Clamped first, it would be about 128.
  const Case cases[] = {
      {0, 50, 0, 16, 17},    {0, 50, 63, 99, 99}, {1, 50, 27, 16, 16},
      {2, 50, 0, 12, 8},     {3, 50, 1, 16, 16},  {3, 50, 63, 255, 255},
      {3, 75, 63, 209, 209}, {4, 50, 0, 9, 9},    {5, 50, 7, 86, 86},
      {6, 50, 7, 241, 241},  {7, 50, 63, 77, 77}, {8, 50, 63, 108, 108},
      {9, 50, 0, 16, 17},    {-1, 50, 0, 16, 17},  // out of range: table 0
  };
  for (const Case& c : cases) {
    const Header h =
        ReadHeader(EncodeWith(source, {.quant_table = c.table}, c.quality));
    ASSERT_EQ(h.luma.size(), 64u);
    ASSERT_EQ(h.chroma.size(), 64u);
    EXPECT_EQ(h.luma[c.index], c.luma) << c.table << " at " << c.index;
    EXPECT_EQ(h.chroma[c.index], c.chroma) << c.table << " at " << c.index;
  }
  // Nine different tables.
  std::vector<std::vector<unsigned>> seen;
  // A new table is compared with those before it, so a copied table is caught whichever two
  // numbers share it.
  for (int t = 0; t < 9; ++t) {
    const Header h = ReadHeader(EncodeWith(source, {.quant_table = t}, 50));
    for (const auto& other : seen) EXPECT_NE(h.luma, other) << t;
    seen.push_back(h.luma);
  }
}

// A plain libjpeg encode: standard tables at quality, 4:2:0, optimised
// Huffman tables and progressive scans as asked.
std::string LibjpegOwn(const Picture& p, int quality, bool optimize,
                       bool progressive) {
  // The reference for the byte comparison below. It takes RGB pictures only, with three bytes a
  // pixel. Chroma at half size is not set here but comes from libjpeg's defaults for this input.
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(p.width);
  cinfo.image_height = JDIMENSION(p.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // The order matters: the defaults reset the tables and the scan script, so quality, optimising
  // and progression are set after them and before compression starts.
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.optimize_coding = optimize ? TRUE : FALSE;
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes rows as non-const pointers but only reads them when compressing, so the cast
    // does not endanger the picture.
    JSAMPROW row = const_cast<JSAMPROW>(p.row(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// Equal bytes cover everything at once: markers, tables, padding and coefficients. With 50x38 the
// last MCUs are partly empty, so the padding has to agree as well.
TEST(JpegTrellisTest, OffTheBytesAreLibjpegsOwn) {
  const Picture source = Busy(50, 38, PixelLayout::kRGB);
  for (bool progressive : {false, true}) {
    EXPECT_EQ(EncodeWith(source,
                         {.progressive = progressive,
                          .optimize_coding = true,
                          .trellis = false},
                         80),
              LibjpegOwn(source, 80, true, progressive))
        << progressive;
  }
}

TEST(JpegTrellisTest, FewerBytesForAboutTheSamePicture) {
  // Odd sizes, so that the padding of the last MCUs counts too.
  struct Case {
    const char* name;
    Picture source;
    JpegSettings settings;
    int64_t quality;
  };
  const Case cases[] = {
      {"4:2:0 optimised",
       Busy(61, 45, PixelLayout::kRGB),
       {.optimize_coding = true, .quant_table = 3},
       75},
      {"progressive",
       Busy(61, 45, PixelLayout::kRGB),
       {.progressive = true, .quant_table = 3},
       90},
      {"4:4:4",
       Busy(33, 70, PixelLayout::kRGB),
       {.optimize_coding = true, .subsample_chroma = false},
       60},
      {"grey", Busy(45, 29, PixelLayout::kGray), {.optimize_coding = true}, 85},
      {"alpha", Busy(40, 40, PixelLayout::kRGBA), {.progressive = true}, 80},
      {"standard tables", Gradient(64, 48, PixelLayout::kRGB), {}, 50},
  };
  for (const Case& c : cases) {
    JpegSettings with = c.settings;
    // The two encodings differ in this setting alone, so a smaller size is owed to the trellis and
    // not to tables or scans.
    with.trellis = true;
    const std::string plain = EncodeWith(c.source, c.settings, c.quality);
    const std::string trellis = EncodeWith(c.source, with, c.quality);
    EXPECT_LT(trellis.size(), plain.size()) << c.name;
    const Header a = ReadHeader(plain), b = ReadHeader(trellis);
    EXPECT_EQ(b.progressive, a.progressive) << c.name;
    EXPECT_EQ(b.components, a.components) << c.name;
    EXPECT_EQ(b.y_sampling, a.y_sampling) << c.name;
    EXPECT_EQ(b.luma, a.luma) << c.name;  // the same tables
    auto before = DecodeJPEG(plain);
    auto after = DecodeJPEG(trellis);
    ASSERT_TRUE(before && after) << c.name;
    ASSERT_EQ(after->width, c.source.width) << c.name;
    ASSERT_EQ(after->height, c.source.height) << c.name;
    // Trellis trades a little error for bits, no more.
    Picture reference = c.source;
    // The encoder multiplies colour by alpha and drops it, so the source has to be treated alike
    // before the errors are measured. Adding 127 rounds to nearest: 100 at alpha 129 gives 13027 /
    // 255 = 51, where plain division would give 50.
    if (reference.layout == PixelLayout::kRGBA) {  // premultiplied, opaque
      reference.layout = PixelLayout::kRGB;
      reference.pixels.clear();
      for (size_t i = 0; i < c.source.pixels.size(); i += 4) {
        const int a = c.source.pixels[i + 3];
        for (int k = 0; k < 3; ++k) {
          reference.pixels.push_back(
              uint8_t((c.source.pixels[i + k] * a + 127) / 255));
        }
      }
    }
    const double error = MeanAbsDiff(*after, reference);
    // The bound is relative, with a fixed part that keeps it usable when the plain error is near
    // zero: a plain error of 10 allows up to 13.5.
    EXPECT_LT(error, 1.3 * MeanAbsDiff(*before, reference) + 0.5) << c.name;
  }
}

TEST(JpegTrellisTest, KeepsTheIccProfileAndFlatColours) {
  // A side of 19 or 9 is no multiple of the block size, so the blocks at the right and bottom
  // edges are padded.
  Picture flat = Solid(19, 9, PixelLayout::kRGB, {200, 40, 90});
  flat.icc_profile = MakeIccProfile("RGB ");
  auto decoded = DecodeJPEG(EncodeWith(flat, {.trellis = true}, 90));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->icc_profile, flat.icc_profile);
  EXPECT_LT(MeanAbsDiff(*decoded, flat), 2.0);
}

TEST(JpegScansTest, TheSmallerScriptForTheSameCoefficients) {
  struct Case {
    const char* name;
    Picture source;
    JpegSettings settings;
    int64_t quality;
  };
  // The profile is there to show that choosing another scan script does not lose the segments in
  // front of the scans.
  Picture profiled = Busy(64, 48, PixelLayout::kRGB);
  profiled.icc_profile = MakeIccProfile("RGB ");
  const Case cases[] = {
      {"colour", profiled, {.progressive = true, .quant_table = 3}, 60},
      {"trellis",
       Busy(64, 48, PixelLayout::kRGB),
       {.progressive = true, .trellis = true},
       75},
      {"grey", Busy(48, 40, PixelLayout::kGray), {.progressive = true}, 70},
      {"4:4:4",
       Busy(40, 40, PixelLayout::kRGB),
       {.progressive = true, .subsample_chroma = false},
       90},
  };
  // A tie is allowed in a single case, but three of the four must become strictly smaller.
  // Otherwise a setting without effect would pass, since equal sizes satisfy the check in the
  // loop.
  int smaller = 0;
  for (const Case& c : cases) {
    JpegSettings with = c.settings;
    with.optimize_scans = true;
    const std::string libjpegs = EncodeWith(c.source, c.settings, c.quality);
    const std::string chosen = EncodeWith(c.source, with, c.quality);
    EXPECT_LE(chosen.size(), libjpegs.size()) << c.name;
    smaller += chosen.size() < libjpegs.size();
    EXPECT_TRUE(ReadHeader(chosen).progressive) << c.name;
    auto a = DecodeJPEG(libjpegs);
    auto b = DecodeJPEG(chosen);
    ASSERT_TRUE(a && b) << c.name;
    EXPECT_EQ(b->pixels, a->pixels) << c.name;  // lossless
    EXPECT_EQ(b->icc_profile, a->icc_profile) << c.name;
  }
  EXPECT_GE(smaller, 3);
  // Baseline has one scan whatever the setting.
  const Picture source = Busy(32, 32, PixelLayout::kRGB);
  EXPECT_EQ(EncodeWith(source, {.optimize_scans = true}),
            EncodeWith(source, {}));
}

}  // namespace
}  // namespace brevalo::basic::jpeg
