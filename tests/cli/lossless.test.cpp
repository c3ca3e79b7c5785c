// brevalo-cli --lossless with the originals' formats on a folder of JPEG,
// PNG and WebP files: every output decodes to its source's pixels and is
// never larger than its source; JPEGs into JPEG XL from their
// coefficients.
#include "backend/codecs/jpeg/lossless.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/jxl/jxl.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "backend/codecs/webp/webp.h"
#include "cli/cli_process.h"
#include "support/picture_fixtures.h"

namespace brevalo {
namespace {

using cli_test::Spawn;
using image::Picture;
using image::PixelLayout;
using ::testing::HasSubstr;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Picture Noisy(int width, int height, PixelLayout layout, uint32_t seed) {
  Picture p = testing::Gradient(width, height, layout);
  for (uint8_t& v : p.pixels) {
    seed = seed * 1664525 + 1013904223;
    v = uint8_t(std::clamp(int(v) + int(seed >> 28) - 8, 0, 255));
  }
  return p;
}

// A PNG as a careless writer leaves it: stored blocks, no filters. With
// `sixteen`, 16-bit samples whose low byte is not the high one.
std::string UncompressedPng(const Picture& rgba, bool sixteen = false) {
  std::string out;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t size) {
        static_cast<std::string*>(png_get_io_ptr(p))
            ->append(reinterpret_cast<char*>(data), size);
      },
      nullptr);
  png_set_compression_level(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, rgba.width, rgba.height, sixteen ? 16 : 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> wide(rgba.stride() * 2);
  for (int y = 0; y < rgba.height; ++y) {
    const uint8_t* row = rgba.row(y);
    if (!sixteen) {
      png_write_row(png, const_cast<png_bytep>(row));
      continue;
    }
    for (size_t i = 0; i < rgba.stride(); ++i) {
      wide[i * 2] = row[i];
      wide[i * 2 + 1] = uint8_t(row[i] ^ 0x5A);
    }
    png_write_row(png, wide.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// `jpeg` with an EXIF segment holding only `orientation`.
std::string WithOrientation(const std::string& jpeg, int orientation) {
  const std::string exif = std::string("Exif\0\0", 6) +
                           basic::jpeg::OrientationOnlyExif(orientation);
  std::string segment = "\xFF\xE1";
  segment += char((exif.size() + 2) >> 8);
  segment += char((exif.size() + 2) & 0xFF);
  return jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
}

Result<Picture> Decode(const std::string& bytes) {
  if (basic::png::LooksLikePNG(bytes)) return basic::png::DecodePNG(bytes);
  if (basic::webp::LooksLikeWebP(bytes)) return basic::webp::DecodeWebP(bytes);
  return basic::jpeg::DecodeJPEG(bytes);  // upright by its EXIF tag
}

// Straight RGBA of any layout, so that a PNG stored as palette or grey
// compares with its RGBA source.
std::vector<uint8_t> Rgba(const Picture& p) {
  std::vector<uint8_t> out;
  const int bpp = image::BytesPerPixel(p.layout);
  for (size_t i = 0; i < p.pixels.size(); i += size_t(bpp)) {
    const uint8_t* s = p.pixels.data() + i;
    if (bpp == 1) {
      out.insert(out.end(), {s[0], s[0], s[0], 255});
    } else {
      out.insert(out.end(), {s[0], s[1], s[2], bpp == 4 ? s[3] : uint8_t(255)});
    }
  }
  return out;
}

TEST(BrevaloCliLossless, EveryOutputKeepsEveryPixelAndNoneGrows) {
  testing::TempDir home, in;
  const std::string out = (home.path() / "out").string();
  std::map<std::string, std::string> sources;

  auto photo = basic::jpeg::EncodeJPEG(Noisy(96, 64, PixelLayout::kRGB, 1), 90);
  ASSERT_TRUE(photo);
  sources["photo.jpg"] = *photo;
  // Whole blocks: turned upright. Part blocks: left, with its tag.
  auto whole = basic::jpeg::EncodeJPEG(Noisy(64, 32, PixelLayout::kRGB, 2), 90);
  auto part = basic::jpeg::EncodeJPEG(Noisy(61, 37, PixelLayout::kRGB, 3), 90);
  ASSERT_TRUE(whole && part);
  sources["turned.jpg"] = WithOrientation(*whole, 6);
  sources["edge.jpg"] = WithOrientation(*part, 6);

  Picture translucent = Noisy(80, 50, PixelLayout::kRGBA, 4);
  for (size_t i = 3; i < translucent.pixels.size(); i += 12) {
    translucent.pixels[i] = 0;  // clear, over colours that must stay
  }
  sources["art.png"] = UncompressedPng(translucent);
  // Its 16-bit samples would lose their low byte: kept as it is.
  sources["deep.png"] = UncompressedPng(Noisy(30, 20, PixelLayout::kRGBA, 7),
                                        /*sixteen=*/true);
  // Already smaller than this mode's default effort makes it: kept as is.
  const Picture tight = Noisy(90, 60, PixelLayout::kRGB, 5);
  auto best = basic::png::EncodeLosslessPNG(tight, 10);
  auto usual = basic::png::EncodeLosslessPNG(tight, 7);
  ASSERT_TRUE(best && usual);
  ASSERT_LT(best->size(), usual->size()) << "the fixture must be tight";
  sources["tight.png"] = *best;

  Picture sticker = Noisy(70, 40, PixelLayout::kRGBA, 6);
  uint8_t* webp = nullptr;
  const size_t webp_size =
      WebPEncodeLosslessRGBA(sticker.pixels.data(), sticker.width,
                             sticker.height, int(sticker.stride()), &webp);
  ASSERT_GT(webp_size, 0u);
  sources["sticker.webp"].assign(reinterpret_cast<char*>(webp), webp_size);
  WebPFree(webp);

  std::vector<std::string> args = {"--lossless", "-f",     "original",  "-o",
                                   out,          "--json", "--no-stats"};
  for (const auto& [name, bytes] : sources)
    args.push_back(in.Write(name, bytes));
  const auto run = Spawn(home.path().string(), args);
  ASSERT_EQ(run.status, 0) << run.err;
  // The photo that cannot be turned is named, once.
  EXPECT_THAT(run.err, HasSubstr("edge.jpg"));

  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    const std::string output = ReadAll(out + "/" + name);
    ASSERT_FALSE(output.empty());
    EXPECT_LE(output.size(), source.size());
    auto before = Decode(source), after = Decode(output);
    ASSERT_TRUE(before && after)
        << (before ? after.error().text() : before.error().text());
    ASSERT_EQ(after->width, before->width);
    ASSERT_EQ(after->height, before->height);
    if (name != "turned.jpg") {
      EXPECT_EQ(Rgba(*after), Rgba(*before));
    } else {
      // Upright now (32 wide), with no tag left to turn it again.
      EXPECT_EQ(after->width, 32);
      EXPECT_EQ(output.find("Exif"), std::string::npos);
      EXPECT_LT(testing::MeanAbsDiff(*after, *before), 0.5);
    }
  }
  EXPECT_EQ(ReadAll(out + "/tight.png"), sources["tight.png"]);
  EXPECT_EQ(ReadAll(out + "/deep.png"), sources["deep.png"]);
  EXPECT_LT(ReadAll(out + "/photo.jpg").size(), sources["photo.jpg"].size());
  EXPECT_LT(ReadAll(out + "/art.png").size(), sources["art.png"].size());
  const std::string edge = ReadAll(out + "/edge.jpg");
  EXPECT_NE(edge.find("Exif"), std::string::npos);  // the tag stays
}

// The metadata choice applies to a JPEG written from its coefficients: kept
// EXIF says "upright" once the photo is turned, and stays as it was when it
// could not be.
TEST(BrevaloCliLossless, KeptExifFollowsTheTurn) {
  testing::TempDir home, in;
  const std::string out = (home.path() / "out").string();
  auto whole = basic::jpeg::EncodeJPEG(Noisy(64, 32, PixelLayout::kRGB, 8), 90);
  auto part = basic::jpeg::EncodeJPEG(Noisy(61, 37, PixelLayout::kRGB, 9), 90);
  ASSERT_TRUE(whole && part);
  const auto run =
      Spawn(home.path().string(),
            {"--lossless", "-f", "original", "--metadata", "all", "-o", out,
             "--no-stats", in.Write("turned.jpg", WithOrientation(*whole, 8)),
             in.Write("edge.jpg", WithOrientation(*part, 8))});
  ASSERT_EQ(run.status, 0) << run.err;
  // The orientation as the decoder reads it: the dimensions it shows.
  for (const auto& [name, width] :
       std::map<std::string, int>{{"turned", 32}, {"edge", 37}}) {
    SCOPED_TRACE(name);
    const std::string output = ReadAll(out + "/" + name + ".jpg");
    EXPECT_NE(output.find("Exif"), std::string::npos);
    auto shown = basic::jpeg::DecodeJPEG(output);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, width);
  }
}

// A JPEG made JPEG XL in lossless mode keeps its coefficients: turned
// upright where it can be, else with the turn in the codestream, and shown
// upright either way with the JPEG's own pixels, in fewer bytes.
TEST(BrevaloCliLossless, JpegToJpegXlKeepsTheCoefficientsUpright) {
  testing::TempDir home, in;
  const std::string out = (home.path() / "out").string();
  auto whole = basic::jpeg::EncodeJPEG(Noisy(64, 32, PixelLayout::kRGB, 8), 90);
  auto part = basic::jpeg::EncodeJPEG(Noisy(61, 37, PixelLayout::kRGB, 9), 90);
  ASSERT_TRUE(whole && part);
  const std::map<std::string, std::string> sources = {
      {"turned", WithOrientation(*whole, 8)},
      {"edge", WithOrientation(*part, 8)}};
  const auto run = Spawn(home.path().string(),
                         {"--lossless", "-f", "jxl", "-o", out, "--no-stats",
                          in.Write("turned.jpg", sources.at("turned")),
                          in.Write("edge.jpg", sources.at("edge"))});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    const std::string output = ReadAll(out + "/" + name + ".jxl");
    EXPECT_LT(output.size(), source.size());
    auto shown = basic::jxl::DecodeJXL(output);
    auto want = basic::jpeg::DecodeJPEG(source);
    ASSERT_TRUE(shown && want);
    ASSERT_EQ(shown->width, want->width);
    ASSERT_EQ(shown->height, want->height);
    EXPECT_LT(testing::MeanAbsDiff(*shown, *want), 1.5);
  }
}

}  // namespace
}  // namespace brevalo
