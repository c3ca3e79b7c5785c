/*
 * Holds the format table to the rules its lookups depend on and fixes the answers that callers get
 * from it. Two tests walk every row and look up each of its extensions and MIME types again; they
 * compare addresses, so a lookup has to return the table's own row and not a copy. Others try
 * chosen names and first bytes, including ones that must find nothing. The last compares the
 * committed description with the one generated from the current code.
 */
#include "backend/formats/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "backend/formats/description.h"
#include "support/temp_dir.h"

namespace brevalo::formats {
namespace {

TEST(Registry, EveryRowIsWholeAndEveryExtensionNamesOneFormat) {
  std::set<std::string_view> seen;
  for (const Format& f : All()) {
    // This has to stop the test, since front() on an empty list is undefined.
    ASSERT_FALSE(f.extensions.empty()) << f.name;
    EXPECT_EQ(f.extensions.front(), f.name);
    for (std::string_view ext : f.extensions) {
      // insert reports false for an extension already seen, whether in an earlier row or twice in
      // the same one.
      EXPECT_TRUE(seen.insert(ext).second) << ext << " names two formats";
      EXPECT_EQ(ByExtension(ext), &f) << ext;
    }
    const bool built_in =
        f.decode == Route::kBuiltIn || f.encode == Route::kBuiltIn;
    // One built-in direction is enough to need a codec. A row that is built in for decoding alone
    // has a codec whose encode is null, so callers must look at the route or the pointer before
    // encoding.
    EXPECT_EQ(f.codec != nullptr, built_in) << f.name;
    if (f.codec != nullptr) {
      EXPECT_EQ(f.codec->encode != nullptr, f.encode == Route::kBuiltIn)
          << f.name;
    }
    // Whatever the engine may write has its save operation and options.
    if (f.encode != Route::kNone) {
      EXPECT_FALSE(f.save_operation.empty()) << f.name;
      EXPECT_FALSE(f.option_key.empty()) << f.name;
    }
    if (f.target) EXPECT_NE(f.encode, Route::kNone) << f.name;
  }
}

TEST(Registry, AnswersByExtensionAndRoute) {
  struct Case {
    std::string_view ext;
    bool listed, built_in;
    std::string_view writes;  // the engine's save operation, "" for none
  };
  // Listed, built in and writable are separate answers: svg is listed but neither of the others.
  // The lookup is case-sensitive, as "JPG" finds nothing where "jpg" does, so callers have to
  // lower the case first.
  for (const Case& c : {
           Case{"jpeg", true, true, "jpegsave"},
           Case{"jpg", true, true, "jpegsave"},
           Case{"webp", true, true, "webpsave"},
           Case{"avif", true, true, "heifsave"},
           Case{"heic", true, true, "heifsave"},
           Case{"jxl", true, true, "jxlsave"},
           Case{"tif", true, true, "tiffsave"},
           Case{"svg", true, false, ""},
           Case{"pdf", false, false, ""},
           Case{"JPG", false, false, ""},
           Case{"txt", false, false, ""},
       }) {
    EXPECT_EQ(IsListedExtension(c.ext), c.listed) << c.ext;
    EXPECT_EQ(IsBuiltInExtension(c.ext), c.built_in) << c.ext;
    // Null means that the engine has no way to write the extension, which the table shows as "".
    const Format* written = EngineWritable(c.ext);
    EXPECT_EQ(written ? written->save_operation : "", c.writes) << c.ext;
  }
}

// Sources are told apart by their first bytes where no name says what they
// are (thumbnails, copies for the web views).
TEST(Registry, KnowsBuiltInFormatsByTheirFirstBytes) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view head;
    std::string_view name;  // "" for none
    bool web_viewable;
  };
  // The sv suffix keeps the zero bytes inside the heads; a plain C string would end at the first
  // one. The literals are split after \x18 and \x1C because the escape would otherwise take the f
  // of "ftyp" as another hex digit. The brand after "ftyp" separates avif from heif, and RIFF
  // alone is not enough for webp, as the WAVE head shows.
  for (const Case& c : {
           Case{"\xFF\xD8\xFF\xE0"sv, "jpg", true},
           Case{"\x89PNG\r\n\x1A\n\0\0"sv, "png", true},
           Case{"RIFF\0\0\0\0WEBPVP8 "sv, "webp", true},
           Case{"\0\0\0\x18"
                "ftypheic\0\0\0\0"sv,
                "heif", false},
           Case{"\0\0\0\x18"
                "ftypmif1\0\0\0\0"sv,
                "heif", false},
           Case{"\0\0\0\x1C"
                "ftypavif\0\0\0\0"sv,
                "avif", true},
           Case{"\xFF\x0A\xFA"sv, "jxl", false},
           Case{"II*\0\x08\0\0\0"sv, "tiff", false},
           Case{"GIF89a"sv, "gif", true},
           Case{"GIF87a"sv, "gif", true},
           Case{"RIFF\0\0\0\0WAVE"sv, "", false},
           Case{""sv, "", false},
       }) {
    const Format* f = ByContent(c.head);
    EXPECT_EQ(f ? f->name : "", c.name) << c.name;
    // Heads without a format have no row to ask, so their web_viewable value is not compared.
    if (f) EXPECT_EQ(f->web_viewable, c.web_viewable) << c.name;
  }
}

// MIME types name one format each; the desktop entry offers the listed
// formats' and the clipboard reads them back.
TEST(Registry, MimeTypesNameOneFormatEach) {
  std::set<std::string_view> seen;
  for (const Format& f : All()) {
    ASSERT_FALSE(f.mime_types.empty()) << f.name;
    for (std::string_view mime : f.mime_types) {
      EXPECT_TRUE(seen.insert(mime).second) << mime << " names two formats";
      EXPECT_EQ(ByMimeType(mime), &f) << mime;
    }
  }
  EXPECT_EQ(MimeType(*ByName("jpg")), "image/jpeg");
  EXPECT_EQ(MimeType(*ByName("heif")), "image/heif");
  // Several MIME types may lead to one row, but MimeType gives back a single one: image/heic finds
  // the heif row, whose own answer is image/heif.
  EXPECT_EQ(ByMimeType("image/heic"), ByName("heif"));
  EXPECT_EQ(ByMimeType("image/jpg"), nullptr);
  const std::string listed = ListedMimeTypes();
  EXPECT_TRUE(listed.starts_with("image/webp;image/jpeg;image/png;")) << listed;
  // The semicolons on both sides make the search match whole entries, and show that the two types
  // stand next to each other.
  EXPECT_NE(listed.find(";image/heif;image/heic;"), std::string::npos);
  EXPECT_EQ(listed.find("application/pdf"), std::string::npos);
  EXPECT_TRUE(listed.ends_with(";")) << listed;
}

// What the conversion asks a row instead of a format's name.
TEST(Registry, RowsSayWhatTheConversionAsks) {
  const std::string heif_turned =
      "\0\0\0\x18"
      "ftypheic\0\0\0\0";
  struct Case {
    std::string_view name;
    bool lossy;
    int64_t min;
    bool engine_reads_metadata, turns;
  };
  for (const Case& c : {
           Case{"jpg", true, 1, true, false},
           Case{"webp", true, 0, true, false},
           Case{"avif", true, 0, false, false},
           Case{"png", false, 0, true, false},
           Case{"tiff", false, 0, false, false},
           Case{"heif", true, 0, false, false},
           Case{"jp2", true, 1, false, false},
           Case{"jxl", true, 0, false, true},
       }) {
    SCOPED_TRACE(c.name);
    // The pointer is not checked, so each name above must exist in the table.
    const Format& f = *ByName(c.name);
    EXPECT_EQ(f.quality.lossy, c.lossy);
    // The lowest quality is 1 for jpg and jp2 and 0 for the other rows.
    EXPECT_EQ(f.quality.min, c.min);
    EXPECT_EQ(f.engine_reads_metadata, c.engine_reads_metadata);
    EXPECT_EQ(f.container_turns != nullptr && f.container_turns(heif_turned),
              c.turns);
    // Whatever the built-in codecs read, they can show small.
    EXPECT_EQ(f.thumbnail != nullptr, f.decode == Route::kBuiltIn);
  }
}

// The pages are built with the committed description; it must be what the
// registry describes now.
TEST(Registry, CommittedDescriptionIsCurrent) {
  // The build must define BREVALO_SOURCE_DIR as a string; the path then does not depend on the
  // folder the test runs in.
  const std::string path =
      std::string(BREVALO_SOURCE_DIR) + "/frontend/src/formats/described.json";
  // The texts are compared byte for byte, so a difference in white space fails too.
  EXPECT_EQ(testing::TempDir::Read(path), Describe())
      << "regenerate it: build/brevalo-describe > "
         "frontend/src/formats/described.json";
}

}  // namespace
}  // namespace brevalo::formats
