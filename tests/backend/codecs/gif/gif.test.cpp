/*
 * Checks GIF reading and writing against files made or parsed by giflib directly, so that the
 * codec is not tested against itself alone. For reading, RawGif writes RawFrame lists with chosen
 * rectangles, disposal, transparency and interlacing, and Bomb assembles a hostile file byte by
 * byte. For writing, pictures and the Moving animation go through the encoder and back through the
 * decoder, and one file is also opened with giflib to see which rectangles and disposal were
 * stored. Decoded frames are full RGBA canvases, which At samples at single points.
 */
#include "backend/codecs/gif/gif.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/picture_fixtures.h"

namespace brevalo::basic::gif {
namespace {

using image::Animation;
using image::Picture;
using image::PixelLayout;
using testing::Busy;
using testing::Gradient;
using testing::MeanAbsDiff;
using testing::Solid;

// A GIF written frame by frame with giflib, as other programs write them:
// a two-colour-plus palette, frames with their own rectangles, disposal and
// transparency.
struct RawFrame {
  // The indices hold one palette index per pixel, row by row from the top, so there must be width
  // x height of them even when the frame is interlaced. The delay is in hundredths of a second, as
  // GIF stores it: 10 is 100 ms.
  int left, top, width, height;
  std::vector<uint8_t> indices;
  int disposal = DISPOSAL_UNSPECIFIED;
  int transparent = NO_TRANSPARENT_COLOR;
  int delay_cs = 10;
  bool interlace = false;
};

// The output callback giflib calls for each piece it writes. UserData is the string handed to
// EGifOpen, and returning the full size reports success; a smaller number would count as a write
// error.
int Append(GifFileType* gif, const GifByteType* data, int size) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), size_t(size));
  return size;
}

// Palette: 0 black, 1 red, 2 green, 3 blue. `loops`: the NETSCAPE count
// (repeats after the first play), -1 for none.
std::string RawGif(int width, int height, const std::vector<RawFrame>& frames,
                   int loops = -1) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Selects GIF89a, which the extensions below belong to. It has to come before the screen
  // descriptor, since that call writes the version into the header.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
  if (loops >= 0) {
    // The sub-block is a fixed 1 and then the count, low byte first: 3 repeats become 1, 3, 0.
    const GifByteType count[] = {1, GifByteType(loops & 0xff),
                                 GifByteType(loops >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(gif, 3, count);
    EGifPutExtensionTrailer(gif);
  }
  for (const RawFrame& f : frames) {
    // The control block applies to the image that follows it in the stream, so it is written ahead
    // of the image descriptor.
    GraphicsControlBlock control{f.disposal, false, f.delay_cs, f.transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height,
                               f.interlace, nullptr),
              GIF_OK);
    // giflib writes the rows in the order given: interlaced rows go in
    // pass order.
    std::vector<int> rows;
    if (f.interlace) {
      for (int pass = 0; pass < 4; ++pass) {
        // The four passes of a GIF's interlacing. Nine rows are stored in the order 0, 8, 4, 2, 6,
        // 1, 3, 5, 7.
        static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        for (int y = kStart[pass]; y < f.height; y += kStep[pass]) {
          rows.push_back(y);
        }
      }
    } else {
      for (int y = 0; y < f.height; ++y) rows.push_back(y);
    }
    for (int y : rows) {
      EXPECT_EQ(
          EGifPutLine(gif, const_cast<GifByteType*>(&f.indices[y * f.width]),
                      f.width),
          GIF_OK);
    }
  }
  // Closing writes the trailer and frees gif, so out is a complete file only after this call. The
  // palette is freed separately, because giflib made its own copy for the screen.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// The fields not named here keep their defaults: no disposal given, no transparent index, 100 ms,
// not interlaced.
RawFrame Filled(int left, int top, int width, int height, uint8_t index) {
  return {left, top, width, height,
          std::vector<uint8_t>(size_t(width) * height, index)};
}

// The RGBA pixel at x, y.
std::vector<uint8_t> At(const Picture& p, int x, int y) {
  // Needs a four-byte layout and a point inside the picture; neither is checked. The sum is done
  // in size_t.
  const uint8_t* px = &p.pixels[(size_t(y) * p.width + x) * 4];
  return {px[0], px[1], px[2], px[3]};
}

// A cleared pixel is zero in colour as well as in alpha, and the comparisons below depend on that.
const std::vector<uint8_t> kClear = {0, 0, 0, 0};
const std::vector<uint8_t> kRed = {255, 0, 0, 255};
const std::vector<uint8_t> kGreen = {0, 255, 0, 255};
const std::vector<uint8_t> kBlue = {0, 0, 255, 255};

TEST(GifReadTest, ComposesFramesWithTheirDisposalAndTransparency) {
  // 1: red over the whole canvas, kept. 2: blue square at (2,2), cleared
  // after it is shown. 3: green square at (6,6), the canvas before it put
  // back afterwards. 4: one pixel whose index is transparent (interlaced).
  RawFrame first = Filled(0, 0, 10, 10, 1);
  first.disposal = DISPOSE_DO_NOT;
  RawFrame second = Filled(2, 2, 3, 3, 3);
  second.disposal = DISPOSE_BACKGROUND;
  second.delay_cs = 0;
  RawFrame third = Filled(6, 6, 2, 2, 2);
  third.disposal = DISPOSE_PREVIOUS;
  third.delay_cs = 25;
  RawFrame fourth = Filled(0, 0, 1, 9, 0);
  fourth.transparent = 0;
  fourth.interlace = true;
  // The blue pixel is the bottom one of nine rows but the second one stored, as interlacing puts
  // row 8 after row 0. A reader that ignored the interlacing would show it at row 1.
  fourth.indices[8] = 3;
  const std::string gif = RawGif(10, 10, {first, second, third, fourth}, 3);

  EXPECT_TRUE(LooksLikeGIF(gif));
  EXPECT_TRUE(IsAnimatedGIF(gif));
  auto a = DecodeGIFAnimation(gif);
  ASSERT_TRUE(a) << a.error().text();
  ASSERT_EQ(a->frames.size(), 4u);
  EXPECT_EQ(a->width, 10);
  EXPECT_EQ(a->loop_count, 4) << "three repeats after the first play";
  EXPECT_EQ(a->frames[0].delay_ms, 100);
  EXPECT_EQ(a->frames[1].delay_ms, 100) << "0 means 100 ms";
  EXPECT_EQ(a->frames[2].delay_ms, 250);

  const Picture& f1 = a->frames[0].picture;
  const Picture& f2 = a->frames[1].picture;
  const Picture& f3 = a->frames[2].picture;
  const Picture& f4 = a->frames[3].picture;
  EXPECT_EQ(At(f1, 3, 3), kRed);
  EXPECT_EQ(At(f2, 3, 3), kBlue);
  EXPECT_EQ(At(f2, 0, 0), kRed);
  EXPECT_EQ(At(f3, 3, 3), kClear) << "the blue square was cleared";
  EXPECT_EQ(At(f3, 6, 6), kGreen);
  EXPECT_EQ(At(f4, 6, 6), kRed) << "the canvas before green came back";
  EXPECT_EQ(At(f4, 3, 3), kClear);
  EXPECT_EQ(At(f4, 0, 0), kRed) << "a transparent index draws nothing";
  EXPECT_EQ(At(f4, 0, 8), kBlue) << "interlaced rows in their places";

  auto still = DecodeGIF(gif);
  ASSERT_TRUE(still) << still.error().text();
  // The still decoder returns the first frame as the animation decoder composes it.
  EXPECT_EQ(still->pixels, f1.pixels);
}

TEST(GifReadTest, LoopCountAndCutShortStreams) {
  const std::vector<RawFrame> frames = {Filled(0, 0, 4, 4, 1),
                                        Filled(0, 0, 4, 4, 2)};
  auto once = DecodeGIFAnimation(RawGif(4, 4, frames));
  ASSERT_TRUE(once) << once.error().text();
  EXPECT_EQ(once->loop_count, 1) << "no NETSCAPE extension: plays once";
  auto ever = DecodeGIFAnimation(RawGif(4, 4, frames, 0));
  ASSERT_TRUE(ever);
  // A stored count of 0 means without end and stays 0, whereas other counts grow by one for the
  // first play.
  EXPECT_EQ(ever->loop_count, 0);

  const std::string whole = RawGif(4, 4, frames, 0);
  // Without its trailer, and cut inside its second frame: the whole frames
  // stay.
  auto no_trailer = DecodeGIFAnimation(whole.substr(0, whole.size() - 1));
  ASSERT_TRUE(no_trailer) << no_trailer.error().text();
  EXPECT_EQ(no_trailer->frames.size(), 2u);
  auto cut = DecodeGIFAnimation(whole.substr(0, whole.size() - 6));
  ASSERT_TRUE(cut) << cut.error().text();
  EXPECT_EQ(cut->frames.size(), 1u);
  // Cut inside the first frame, or no GIF at all.
  const std::string one = RawGif(4, 4, {frames[0]});
  for (const std::string& bad :
       {one.substr(0, one.size() - 5), std::string("GIF89a"),
        std::string("PNG not a gif")}) {
    auto refused = DecodeGIFAnimation(bad);
    EXPECT_FALSE(refused) << bad.size();
    EXPECT_FALSE(DecodeGIF(bad));
  }
  EXPECT_FALSE(IsAnimatedGIF(one));
}

// A GIF claiming 10,000 frames of 4,000 x 4,000 pixels in about 140 kB: the
// frames are counted from their headers and refused before any is decoded.
std::string Bomb() {
  std::string gif = "GIF89a";
  // GIF stores its numbers low byte first: 4000 is 0x0FA0 and goes out as A0, 0F.
  auto le16 = [&](int v) {
    gif += char(v & 0xff);
    gif += char(v >> 8);
  };
  le16(4000);
  le16(4000);
  // The length is given because the bytes are zeros: without it the string would end at the first
  // one and come out empty.
  gif += std::string("\x00\x00\x00", 3);  // no global colour table
  for (int i = 0; i < 10000; ++i) {
    // One frame: the image separator, then left, top, width and height, then a flags byte of zero
    // for no colour table of its own and no interlacing.
    gif += '\x2c';
    le16(0);
    le16(0);
    le16(4000);
    le16(4000);
    gif += '\x00';
    gif += std::string("\x02\x01\x44\x00", 4);  // a code block of one byte
  }
  gif += '\x3b';
  return gif;
}

TEST(GifReadTest, RefusesABombBeforeAllocating) {
  const std::string bomb = Bomb();
  // A frame takes 14 bytes, so the file has 13 + 140,000 + 1 = 140,014. Decoded to RGBA, its
  // frames would need 64 MB each and 640 GB together.
  EXPECT_LT(bomb.size(), 200000u);
  const auto start = std::chrono::steady_clock::now();
  auto refused = DecodeGIFAnimation(bomb);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), image::kTooLargeCode);
  EXPECT_NE(refused.error().text().find("10000 frames of 4000x4000"),
            std::string::npos)
      << refused.error().text();
  // A generous bound: walking the headers takes far less, while decoding 10,000 such frames would
  // not fit in it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(CheckGIFHeader(bomb)) << "one frame of it is within the limit";
  EXPECT_FALSE(CheckGIFHeader(bomb, 1000));
}

TEST(GifWriteTest, StillRoundTripsWithTransparency) {
  Picture source = Gradient(48, 32, PixelLayout::kRGBA);
  for (int i = 0; i < 48 * 32; ++i) {
    // i % 48 is the column, so the ten leftmost columns are clear and the rest opaque.
    source.pixels[i * 4 + 3] = (i % 48) < 10 ? 0 : 255;
  }
  auto bytes = EncodeGIF(source, 100);
  ASSERT_TRUE(bytes) << bytes.error().text();
  EXPECT_TRUE(LooksLikeGIF(*bytes));
  EXPECT_FALSE(IsAnimatedGIF(*bytes));
  auto back = DecodeGIF(*bytes);
  ASSERT_TRUE(back) << back.error().text();
  ASSERT_EQ(back->width, 48);
  ASSERT_EQ(back->height, 32);
  EXPECT_EQ(At(*back, 3, 5)[3], 0);
  EXPECT_EQ(At(*back, 20, 5)[3], 255);
  // The source still has gradient colours under its clear pixels, but the decoder gives those back
  // as zeros. They are zeroed here too, or the hidden colours would count as a difference.
  Picture opaque_part = source;
  for (int i = 0; i < 48 * 32; ++i) {
    if (opaque_part.pixels[i * 4 + 3] == 0) {
      std::memset(&opaque_part.pixels[i * 4], 0, 4);
    }
  }
  EXPECT_LT(MeanAbsDiff(*back, opaque_part), 3.0);

  // Fewer colours cost colour; grey and RGB are written too.
  GifSettings two_colours;
  two_colours.bitdepth = 1;
  auto coarse =
      DecodeGIF(*EncodeGIF(Busy(32, 32, PixelLayout::kRGB), 100, two_colours));
  ASSERT_TRUE(coarse);
  // Collects the distinct pixels of the decoded picture; a bit depth of 1 leaves room for two
  // palette entries.
  std::vector<std::vector<uint8_t>> seen;
  for (int i = 0; i < 32 * 32; ++i) {
    std::vector<uint8_t> px(&coarse->pixels[i * 4], &coarse->pixels[i * 4 + 4]);
    if (std::find(seen.begin(), seen.end(), px) == seen.end())
      seen.push_back(px);
  }
  EXPECT_LE(seen.size(), 2u);
  EXPECT_TRUE(EncodeGIF(Gradient(9, 7, PixelLayout::kGray), 80));
  EXPECT_FALSE(EncodeGIF(Picture{}, 80));
}

// Frames moving a square over a background, one unchanged, one in which
// part of the canvas turns clear.
Animation Moving() {
  Animation a;
  a.width = 40;
  a.height = 30;
  a.loop_count = 0;
  // All are multiples of 10 ms, the unit a GIF stores, so they can come back exactly.
  const int delays[] = {40, 100, 70, 120, 30};
  for (int i = 0; i < 5; ++i) {
    Picture p = Solid(40, 30, PixelLayout::kRGBA, {30, 120, 200, 255});
    // The square's left edge is at x = 5, 9, 9, 17 and 21 in the five frames. Index 2 reuses the
    // position of index 1, which makes the two pictures identical.
    const int at = i == 2 ? 1 : i;  // frame 3 repeats frame 2
    for (int y = 5; y < 15; ++y) {
      for (int x = 5 + at * 4; x < 15 + at * 4; ++x) {
        uint8_t* px = &p.pixels[(size_t(y) * 40 + x) * 4];
        px[0] = 250, px[1] = 200, px[2] = 20;
      }
    }
    // The last frame loses rows 20 to 29 over the full width. They lie below the square, which
    // takes rows 5 to 14.
    if (i == 4) {
      for (int y = 20; y < 30; ++y) {
        std::memset(&p.pixels[size_t(y) * 40 * 4], 0, 40 * 4);
      }
    }
    a.frames.push_back({std::move(p), delays[i]});
  }
  return a;
}

TEST(GifWriteTest, AnimationsKeepFramesDelaysAndLoops) {
  const Animation source = Moving();
  for (bool shared : {false, true}) {
    GifSettings settings;
    settings.shared_palette = shared;
    // 0 is without end and 1 a single play. 5 has to be stored as four repeats, as the reader adds
    // the first play.
    for (int loops : {0, 1, 5}) {
      Animation a = source;
      a.loop_count = loops;
      auto bytes = EncodeGIFAnimation(a, 100, settings);
      ASSERT_TRUE(bytes) << bytes.error().text();
      auto back = DecodeGIFAnimation(*bytes);
      ASSERT_TRUE(back) << back.error().text();
      ASSERT_EQ(back->frames.size(), 5u);
      EXPECT_EQ(back->loop_count, loops);
      for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(back->frames[i].delay_ms, source.frames[i].delay_ms) << i;
        EXPECT_LT(
            MeanAbsDiff(back->frames[i].picture, source.frames[i].picture), 2.0)
            << "frame " << i << (shared ? " shared" : " own");
      }
      EXPECT_EQ(At(back->frames[4].picture, 3, 25), kClear);
    }
  }
  // Only changed rectangles are written: the square's move, one pixel for
  // the unchanged frame; the frame before the clearing covers the canvas
  // and is cleared after it.
  std::string bytes = *EncodeGIFAnimation(source, 100);
  // Reading position for the giflib callback below. It views bytes without owning them, so the
  // string must stay unchanged until the file is closed.
  struct Cursor {
    std::string_view data;
    size_t at = 0;
  } cursor{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(
      &cursor,
      [](GifFileType* g, GifByteType* out, int n) {
        // giflib takes a plain function pointer, so the lambda can capture nothing and finds its
        // state through UserData. At the end of the data it returns fewer bytes than asked for,
        // which giflib treats as the end of the input.
        auto* c = static_cast<Cursor*>(g->UserData);
        const size_t k = std::min(size_t(n), c->data.size() - c->at);
        std::memcpy(out, c->data.data() + c->at, k);
        c->at += k;
        return int(k);
      },
      &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 5);
  const GifImageDesc& moved = gif->SavedImages[1].ImageDesc;
  // The rectangle has to cover the square's old and new place: x 5 to 14 and 9 to 18 together are
  // 5 to 18, 14 columns, over the same 10 rows.
  EXPECT_EQ(moved.Width, 14);
  EXPECT_EQ(moved.Height, 10);
  EXPECT_EQ(gif->SavedImages[2].ImageDesc.Width, 1) << "unchanged";
  // A transparent index leaves the old pixel standing, so a later frame cannot turn an opaque
  // pixel clear. Disposal of the frame before it can, but it clears just that frame's own
  // rectangle, which is why this one spans all 40 columns.
  EXPECT_EQ(gif->SavedImages[3].ImageDesc.Width, 40) << "cleared afterwards";
  GraphicsControlBlock control;
  DGifSavedExtensionToGCB(gif, 3, &control);
  EXPECT_EQ(control.DisposalMode, DISPOSE_BACKGROUND);
  // This also frees the saved images, so the reference moved must not be used after it.
  DGifCloseFile(gif, &error);
  EXPECT_FALSE(EncodeGIFAnimation(Animation{}, 80));
}

}  // namespace
}  // namespace brevalo::basic::gif
