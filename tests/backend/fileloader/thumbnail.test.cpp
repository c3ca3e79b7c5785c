// Reduced pictures for the file list and their cache.

#include "backend/fileloader/thumbnail.h"

#include <gtest/gtest.h>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/webp/webp.h"
#include "support/picture_fixtures.h"

namespace brevalo::fileloader {
namespace {

using image::Picture;
using image::PixelLayout;

// Ties a format's encoder, which makes the source, to the decoder that reads the thumbnail back.
// Plain function pointers can hold the table's lambdas because none of them captures anything.
struct Format {
  const char* name;
  std::string (*encode)(const Picture&);
  Result<Picture> (*decode)(std::string_view);
};

const Format kFormats[] = {
    {"jpeg", [](const Picture& p) { return *basic::jpeg::EncodeJPEG(p, 90); },
     [](std::string_view b) { return basic::jpeg::DecodeJPEG(b); }},
    {"png", [](const Picture& p) { return *basic::png::EncodePNG(p, 100); },
     [](std::string_view b) { return basic::png::DecodePNG(b); }},
    {"webp",
     [](const Picture& p) { return *basic::webp::EncodeWebp(p, 90, false); },
     [](std::string_view b) { return basic::webp::DecodeWebP(b); }},
};

TEST(MakeThumbnail, ScalesDownToTheWidthInTheSourcesFormat) {
  const Picture photo = testing::Gradient(400, 300, PixelLayout::kRGB);
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string source = f.encode(photo);
    Result<std::string> small = MakeThumbnail(source, 96);
    ASSERT_TRUE(small) << small.error().text();
    EXPECT_LT(small->size(), source.size());
    // Decoding with the source's own codec is the format check: a thumbnail written in another
    // format would fail here.
    Result<Picture> decoded = f.decode(*small);
    ASSERT_TRUE(decoded) << "the thumbnail keeps the source's format";
    EXPECT_EQ(decoded->width, 96);
    // The height follows the source's proportions: 300 * 96 / 400 = 72.
    EXPECT_EQ(decoded->height, 72);
    // Never enlarged.
    Result<Picture> same = f.decode(*MakeThumbnail(source, 1000));
    EXPECT_EQ(same->width, 400);
  }
}

TEST(MakeThumbnail, RefusesWhatTheBuiltInCodecsDoNotRead) {
  // The last input starts with JPEG's marker bytes but holds no picture, so a matching signature
  // alone must not be enough.
  for (std::string_view bytes :
       {std::string_view("GIF89a\x01\x00\x01\x00"), std::string_view("<svg/>"),
        std::string_view("\xFF\xD8\xFF\xE0 cut short")}) {
    EXPECT_FALSE(MakeThumbnail(bytes, 96)) << bytes;
  }
}

TEST(ThumbnailCache, FindsByEveryPartOfTheKeyAndDropsTheOldest) {
  // Room for two entries, so the third distinct key stored below has to push one out.
  ThumbnailCache cache(2);
  const ThumbnailKey a{"/p/a.jpg", 10, 1, 96};
  cache.Store(a, "a96");
  EXPECT_EQ(cache.Find(a), "a96");
  // Each key differs from a in exactly one field: path, 10 to 11, 1 to 2, or 96 to 48. A hit would
  // mean that field is ignored in the comparison.
  for (ThumbnailKey other : {ThumbnailKey{"/p/b.jpg", 10, 1, 96},
                             ThumbnailKey{"/p/a.jpg", 11, 1, 96},
                             ThumbnailKey{"/p/a.jpg", 10, 2, 96},
                             ThumbnailKey{"/p/a.jpg", 10, 1, 48}}) {
    EXPECT_FALSE(cache.Find(other));
  }
  const ThumbnailKey b{"/p/b.jpg", 1, 1, 96};
  const ThumbnailKey c{"/p/c.jpg", 1, 1, 96};
  cache.Store(b, "b");
  // This lookup decides the outcome below: without it a would be the oldest entry, and storing c
  // would drop a instead of b.
  EXPECT_TRUE(cache.Find(a));  // a is now the most recently used
  cache.Store(c, "c");
  EXPECT_TRUE(cache.Find(a));
  EXPECT_FALSE(cache.Find(b));
  EXPECT_TRUE(cache.Find(c));
}

}  // namespace
}  // namespace brevalo::fileloader
