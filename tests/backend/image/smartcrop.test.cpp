/*
 * Checks that SmartCrop picks a rectangle of the requested aspect that keeps the subject of a
 * picture in view. WithSubject paints a picture whose subject position is known, and Contains
 * tests whether points of that subject lie inside the returned rectangle. Further tests fix the
 * rectangle's size and bounds, the smallest inputs, and the error texts for unusable ones.
 */
#include "backend/image/smartcrop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/picture_fixtures.h"

namespace brevalo::image {
namespace {

using testing::Solid;

// A flat, dull background with one detailed, skin-toned disc centred at
// (cx, cy): the obvious subject.
Picture WithSubject(int width, int height, int cx, int cy, int radius,
                    PixelLayout layout = PixelLayout::kRGB) {
  // A layout other than RGBA yields an RGB picture, so asking for grey here would not give grey.
  Picture p = layout == PixelLayout::kRGBA
                  ? Solid(width, height, layout, {120, 125, 130, 255})
                  : Solid(width, height, PixelLayout::kRGB, {120, 125, 130});
  const int bpp = BytesPerPixel(p.layout);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (std::hypot(x - cx, y - cy) > radius) continue;
      uint8_t* px = p.row(y) + x * bpp;
      // Blocks of 3x3 pixels alternate between 0 and 30, so the disc switches between (200, 140,
      // 110) and (215, 150, 117). Alpha is not touched and stays 255 in RGBA.
      const int texture = ((x / 3 + y / 3) % 2) * 30;  // edges inside
      px[0] = uint8_t(200 + texture / 2);
      px[1] = uint8_t(140 + texture / 3);
      px[2] = uint8_t(110 + texture / 4);
    }
  }
  return p;
}

// The right and bottom edges are exclusive, matching a rectangle that starts at x and covers width
// columns.
bool Contains(const CropRect& r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The subjects sit off centre so that a plain centred crop would fail. In the first case a 300x300
// crop must start between x = 480 and 660 to hold columns 660 to 779; a centred one would start at
// 300.
TEST(SmartCropTest, KeepsTheSubject) {
  struct Case {
    const char* name;
    int width, height, cx, cy, radius, crop_w, crop_h;
  };
  const Case cases[] = {
      {"subject right, square crop", 900, 300, 720, 150, 60, 1, 1},
      {"subject left, square crop", 900, 300, 160, 150, 60, 100, 100},
      {"subject low, wide crop", 300, 1000, 150, 800, 50, 3, 2},
      {"small picture, no reduction", 200, 80, 40, 40, 15, 1, 1},
  };
  for (const Case& c : cases) {
    Picture p = WithSubject(c.width, c.height, c.cx, c.cy, c.radius);
    auto rect = SmartCrop(p, c.crop_w, c.crop_h);
    ASSERT_TRUE(rect) << c.name << ": " << rect.error().text();
    // Two opposite corners inside an upright rectangle mean that the disc's whole bounding box is
    // inside.
    EXPECT_TRUE(Contains(*rect, c.cx - c.radius, c.cy - c.radius)) << c.name;
    EXPECT_TRUE(Contains(*rect, c.cx + c.radius - 1, c.cy + c.radius - 1))
        << c.name << " at " << rect->x << "," << rect->y << " " << rect->width
        << "x" << rect->height;
  }
}

TEST(SmartCropTest, RectangleHasTheAspectAndFitsThePicture) {
  const Picture p = WithSubject(640, 480, 500, 100, 40, PixelLayout::kRGBA);
  struct Case {
    int w, h, expected_w, expected_h;
  };
  // Only the ratio counts, and the largest rectangle that fits is expected: 16:9 gives 640 * 9 /
  // 16 = 360 high, 1:3 gives 480 / 3 = 160 wide. 3000x2000 exceeds the picture yet is accepted as
  // 3:2, with 426.7 rounded to 427.
  const Case cases[] = {
      {1, 1, 480, 480},       {400, 400, 480, 480}, {16, 9, 640, 360},
      {1, 3, 160, 480},       {10, 1, 640, 64},     {4, 3, 640, 480},
      {3000, 2000, 640, 427},
  };
  for (const Case& c : cases) {
    auto rect = SmartCrop(p, c.w, c.h);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->width, c.expected_w) << c.w << ":" << c.h;
    EXPECT_EQ(rect->height, c.expected_h) << c.w << ":" << c.h;
    EXPECT_GE(rect->x, 0);
    EXPECT_GE(rect->y, 0);
    EXPECT_LE(rect->x + rect->width, p.width);
    EXPECT_LE(rect->y + rect->height, p.height);
  }
}

TEST(SmartCropTest, GreyAndTinyPicturesWork) {
  auto grey = SmartCrop(Solid(50, 20, PixelLayout::kGray, {128}), 1, 1);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->width, 20);
  // At 5:9 a height of 1 asks for a width of 0.56, which must come out as 1, not 0.
  auto tiny = SmartCrop(Solid(1, 1, PixelLayout::kRGB, {1, 2, 3}), 5, 9);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(*tiny, (CropRect{0, 0, 1, 1}));
}

TEST(SmartCropTest, RefusesInvalidInput) {
  const Picture p = Solid(10, 10, PixelLayout::kRGB, {1, 2, 3});
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, -1}}) {
    auto rect = SmartCrop(p, w, h);
    ASSERT_FALSE(rect);
    EXPECT_NE(rect.error().text().find("invalid size"), std::string::npos);
  }
  // The requested size is valid here, so the missing pixels are the only reason to refuse.
  auto empty = SmartCrop(Picture{}, 10, 10);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().text().find("empty"), std::string::npos);
}

}  // namespace
}  // namespace brevalo::image
