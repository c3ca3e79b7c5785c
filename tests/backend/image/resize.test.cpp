/*
 * Checks the picture resizers Fill, Fit and Resample and the cropper CutOut on small synthetic
 * pictures whose correct result can be worked out by hand. Source pictures are built with Solid or
 * Gradient, some repainted row by row, then passed to the function under test. Size and SizeOf let
 * the tests compare both dimensions at once. Geometry comes first, then refusals, then pixel
 * values, where exact equality is demanded for constant input and a tolerance is allowed where
 * filtering mixes neighbours. The tests share no state, so they can run in any order.
 */
#include "backend/image/resize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/picture_fixtures.h"

namespace brevalo::image {
namespace {

using testing::Gradient;
using testing::Solid;

// The defaulted comparison lets EXPECT_EQ check width and height together, so a swapped pair fails
// too.
struct Size {
  int width, height;
  friend bool operator==(const Size&, const Size&) = default;
};

Size SizeOf(const Picture& p) { return {p.width, p.height}; }

// Fit scales by the tighter side and rounds the other: 3000x1000 into 800x800 gives 1000 * 800 /
// 3000 = 266.7, so 267. A side that would round to nothing stays at 1: 5000x10 into 100x100 gives
// a height of 0.2, expected as 1.
TEST(ResizeTest, Geometry) {
  struct Case {
    const char* name;
    Size source;
    char op;  // f fill, t fit, r resample
    Size box;
    Size expected;
  };
  const Case cases[] = {
      {"fill landscape to square",
       {4000, 3000},
       'f',
       {1000, 1000},
       {1000, 1000}},
      {"fill portrait to wide", {300, 1000}, 'f', {200, 50}, {200, 50}},
      {"fill enlarges", {40, 30}, 'f', {400, 400}, {400, 400}},
      {"fit exact box", {4000, 3000}, 't', {800, 600}, {800, 600}},
      {"fit by width", {3000, 1000}, 't', {800, 800}, {800, 267}},
      {"fit by height", {1000, 3000}, 't', {800, 300}, {100, 300}},
      {"fit already fits", {200, 100}, 't', {800, 600}, {200, 100}},
      {"fit one side fits", {200, 1000}, 't', {800, 500}, {100, 500}},
      {"fit to a line", {5000, 10}, 't', {100, 100}, {100, 1}},
      {"resample down", {640, 480}, 'r', {33, 77}, {33, 77}},
      {"resample up", {7, 5}, 'r', {70, 11}, {70, 11}},
  };
  for (const Case& c : cases) {
    Picture src =
        Solid(c.source.width, c.source.height, PixelLayout::kGray, {9});
    // Any op other than 'f' or 't' runs Resample, so a mistyped letter in the table would not be
    // reported as such.
    Picture out = c.op == 'f'   ? Fill(src, c.box.width, c.box.height)
                  : c.op == 't' ? Fit(src, c.box.width, c.box.height)
                                : Resample(src, c.box.width, c.box.height);
    EXPECT_EQ(SizeOf(out), c.expected) << c.name;
    // Grey pictures hold one byte per pixel, so the byte count equals the area and rows carry no
    // padding.
    EXPECT_EQ(out.pixels.size(), size_t(c.expected.width) * c.expected.height)
        << c.name;
  }
}

// The first box equals the source size, the boundary where Fit must still hand back the same
// bytes. The 100x100 box is the contrast: the width forces a scale of one half, giving 100x50, and
// layout and colour profile must survive that real resize as well.
TEST(ResizeTest, FitNeverEnlargesAndCopiesWhatFits) {
  Picture src = Gradient(200, 100, PixelLayout::kRGBA);
  src.icc_profile = "profile";
  for (Size box : {Size{200, 100}, Size{800, 600}, Size{201, 5000}}) {
    Picture out = Fit(src, box.width, box.height);
    EXPECT_EQ(out.pixels, src.pixels);
    EXPECT_EQ(out.icc_profile, "profile");
  }
  Picture smaller = Fit(src, 100, 100);
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(SizeOf(smaller), (Size{100, 50}));
  EXPECT_EQ(smaller.layout, PixelLayout::kRGBA);
  EXPECT_EQ(smaller.icc_profile, "profile");
}

// Failure is reported as a 0x0 picture, not through an error value, so callers have to look at the
// size.
TEST(ResizeTest, InvalidTargetsGiveAnEmptyPicture) {
  Picture src = Solid(10, 10, PixelLayout::kRGB, {1, 2, 3});
  for (Size box : {Size{0, 10}, Size{10, 0}, Size{-5, 10}}) {
    EXPECT_EQ(SizeOf(Resample(src, box.width, box.height)), (Size{0, 0}));
    EXPECT_EQ(SizeOf(Fill(src, box.width, box.height)), (Size{0, 0}));
    EXPECT_EQ(SizeOf(Fit(src, box.width, box.height)), (Size{0, 0}));
  }
  EXPECT_EQ(SizeOf(Resample(Picture{}, 5, 5)), (Size{0, 0}));
  // 40000 x 40000 RGB would need 4.8 GB.
  EXPECT_EQ(SizeOf(Fill(src, 40000, 40000)), (Size{0, 0}));
}

TEST(ResizeTest, ConstantPicturesStayConstant) {
  struct Case {
    PixelLayout layout;
    // The list only refers to its values. They live as long as the layouts array because that
    // array is initialised directly with braces; building a Case another way could leave the list
    // dangling.
    std::initializer_list<uint8_t> pixel;
  };
  // The layout with alpha 160 is the strict one: if colour is weighted by alpha while filtering,
  // undoing that must give back exactly 10, 250 and 99.
  const Case layouts[] = {
      {PixelLayout::kGray, {77}},
      {PixelLayout::kRGB, {200, 13, 255}},
      {PixelLayout::kRGBA, {10, 250, 99, 255}},
      {PixelLayout::kRGBA, {10, 250, 99, 160}},
  };
  // Sizes exercise enlarging, mild shrinking and the box step (odd sizes that
  // the block size does not divide).
  const Size sources[] = {{9, 7}, {640, 480}, {1001, 997}};
  const Size targets[] = {{37, 41}, {20, 300}, {1, 1}};
  for (const Case& c : layouts) {
    for (Size s : sources) {
      Picture src = Solid(s.width, s.height, c.layout, c.pixel);
      for (Size t : targets) {
        Picture out = Resample(src, t.width, t.height);
        ASSERT_EQ(out.pixels.size(),
                  size_t(t.width) * t.height * c.pixel.size());
        for (size_t i = 0; i < out.pixels.size(); ++i) {
          // Samples are interleaved, so the index modulo the channel count picks the expected
          // channel: in RGB, sample 7 is 7 % 3 = 1, the green value 13. Equality is exact, so
          // filter weights that do not sum to one show up here.
          ASSERT_EQ(out.pixels[i], c.pixel.begin()[i % c.pixel.size()])
              << s.width << "x" << s.height << " -> " << t.width << "x"
              << t.height << " sample " << i;
        }
      }
    }
  }
}

// Fine detail averages out when shrinking instead of aliasing into bands.
TEST(ResizeTest, ShrinkingFinePatternsGivesGrey) {
  // Half the pixels are 0 and half 255, so the true mean is 127.5 and results from 124 to 132
  // pass.
  Picture checker = Solid(512, 512, PixelLayout::kGray, {0});
  Picture stripes = Solid(600, 90, PixelLayout::kRGB, {0, 0, 0});
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) checker.row(y)[x] = (x + y) % 2 ? 255 : 0;
  }
  for (int y = 0; y < 90; ++y) {
    // x counts bytes here, so x / 3 is the pixel column and all three channels of a pixel get the
    // same value.
    for (int x = 0; x < 600 * 3; ++x) stripes.row(y)[x] = (x / 3) % 2 ? 255 : 0;
  }
  struct Case {
    const Picture* src;
    Size target;
  };
  // Several targets shrink the two axes by different factors, and 77x90 leaves the stripes' height
  // as it is, so each axis has to filter properly by itself.
  for (Case c : {Case{&checker, {37, 37}}, Case{&checker, {200, 150}},
                 Case{&checker, {9, 300}}, Case{&stripes, {77, 90}},
                 Case{&stripes, {250, 30}}, Case{&stripes, {13, 13}}}) {
    Picture out = Resample(*c.src, c.target.width, c.target.height);
    const int bpp = BytesPerPixel(out.layout);
    // The outermost pixels see a filter cut short by the border: skip them.
    for (int y = 2; y < out.height - 2; ++y) {
      // The bounds are in samples, two whole pixels in from each side. The narrowest target, 9
      // wide, still has columns 2 to 6 checked.
      for (int x = 2 * bpp; x < (out.width - 2) * bpp; ++x) {
        ASSERT_NEAR(out.row(y)[x], 128, 4)
            << c.target.width << "x" << c.target.height << " at " << x / bpp
            << "," << y;
      }
    }
  }
}

// Colour under fully transparent pixels must not bleed into visible ones.
TEST(ResizeTest, TransparentPixelsDoNotBleed) {
  // The left half stays opaque red and the right half becomes clear green, so the only colour that
  // may ever be seen is red.
  Picture p = Solid(60, 60, PixelLayout::kRGBA, {255, 0, 0, 255});
  for (int y = 0; y < 60; ++y) {
    for (int x = 30; x < 60; ++x) {
      uint8_t* px = p.row(y) + x * 4;
      px[0] = 0, px[1] = 255, px[2] = 0, px[3] = 0;  // invisible green
    }
  }
  for (Size t : {Size{17, 17}, Size{7, 9}, Size{150, 120}}) {
    Picture out = Resample(p, t.width, t.height);
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
      // A fully clear pixel has no visible colour, so its channels may hold anything. Partly clear
      // pixels at the seam are checked: a plain average there would mix in about half green, while
      // weighting by alpha keeps red near 255.
      if (out.pixels[i + 3] == 0) continue;
      EXPECT_GE(out.pixels[i], 250) << i;
      EXPECT_LE(out.pixels[i + 1], 5) << i;
    }
    // Left edge opaque, right edge clear.
    EXPECT_EQ(out.row(t.height / 2)[3], 255);
    EXPECT_EQ(out.row(t.height / 2)[(t.width - 1) * 4 + 3], 0);
  }
}

TEST(ResizeTest, FillKeepsTheCentre) {
  // Three vertical bands: red, green, blue.
  Picture p = Solid(300, 100, PixelLayout::kRGB, {0, 0, 0});
  // x / 100 is 0, 1 or 2 and so doubles as the channel to set, one per band.
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 300; ++x) p.row(y)[x * 3 + x / 100] = 255;
  }
  // A square target takes the middle 100x100 of the 300x100 source, columns 100 to 199, which is
  // exactly the green band. Three columns at each side go unchecked, leaving room for red or blue
  // mixed in at the band borders.
  Picture out = Fill(p, 50, 50);
  ASSERT_EQ(SizeOf(out), (Size{50, 50}));
  for (int y = 0; y < 50; ++y) {
    for (int x = 3; x < 47; ++x) {
      const uint8_t* px = out.row(y) + x * 3;
      ASSERT_LE(px[0], 8);
      ASSERT_GE(px[1], 247);
      ASSERT_LE(px[2], 8);
    }
  }
}

TEST(ResizeTest, HalvingAGradientKeepsItsValues) {
  Picture p = Solid(200, 4, PixelLayout::kGray, {0});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 200; ++x) p.row(y)[x] = uint8_t(x);
  }
  Picture out = Resample(p, 100, 2);
  // Output pixel i covers source pixels 2i and 2i + 1: mean 2i + 0.5.
  for (int x = 5; x < 95; ++x) EXPECT_NEAR(out.row(1)[x], 2 * x + 0.5, 1) << x;
}

// The rectangle is intersected with the picture: {-5, -5, 8, 8} spans -5 to 2 on both axes,
// leaving 3x3 from the origin. One starting at x = 10, just past the last column, or having no
// width gives 0x0, even though its height alone would be valid.
TEST(ResizeTest, CutOutClipsToThePicture) {
  Picture p = Gradient(10, 8, PixelLayout::kRGB);
  p.icc_profile = "icc";
  struct Case {
    CropRect rect;
    Size expected;
    int first_x, first_y;
  };
  const Case cases[] = {
      {{2, 3, 4, 2}, {4, 2}, 2, 3},     {{-5, -5, 8, 8}, {3, 3}, 0, 0},
      {{7, 6, 100, 100}, {3, 2}, 7, 6}, {{0, 0, 10, 8}, {10, 8}, 0, 0},
      {{10, 0, 5, 5}, {0, 0}, 0, 0},    {{2, 2, 0, 3}, {0, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    Picture out = CutOut(p, c.rect);
    ASSERT_EQ(SizeOf(out), c.expected) << c.rect.x << "," << c.rect.y;
    if (c.expected.width == 0) continue;
    EXPECT_EQ(out.icc_profile, "icc");
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width * 3; ++x) {
        // first_x and first_y name the source pixel that must land at the output's top left, which
        // catches a crop of the right size taken from the wrong place.
        ASSERT_EQ(out.row(y)[x], p.row(c.first_y + y)[c.first_x * 3 + x]);
      }
    }
  }
}

}  // namespace
}  // namespace brevalo::image
