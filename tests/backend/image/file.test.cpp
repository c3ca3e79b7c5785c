// The File record: extension table, output extension, extension comparison,
// JSON form, decoding and the measures of a result.

#include "backend/image/file.h"

#include <gtest/gtest.h>

#include "image_test_util.h"

namespace brevalo::image {
namespace {

using testutil::Services;
using LogLevel = shell::LogLevel;

// The left column is the type as a source carries it, the right the extension an output gets. Five
// rows rename: jpeg to jpg, heic and hif to heif, tif to tiff, while the rest map to themselves
// except for nothing else in between.
TEST(ExtensionTable, MapsEveryTypeExactly) {
  const std::pair<const char*, const char*> rows[] = {
      {"gif", "gif"},   {"jpg", "jpg"},  {"jpeg", "jpg"},  {"pdf", "pdf"},
      {"png", "png"},   {"svg", "svg"},  {"tiff", "tiff"}, {"webp", "webp"},
      {"heif", "heif"}, {"bmp", "bmp"},  {"avif", "avif"}, {"jp2", "jp2"},
      {"heic", "heif"}, {"hif", "heif"}, {"jxl", "jxl"},   {"tif", "tiff"},
  };
  for (const auto& [type, ext] : rows) {
    EXPECT_EQ(OutputExtension(type), std::optional<std::string_view>(ext))
        << type;
  }
  // The lookup is exact: capitals are not folded, "jpe" does not match as the start of "jpeg", and
  // the empty type has no row either. A miss is nullopt, not an empty extension.
  for (const char* type : {"JPG", "Jpeg", "PNG", "xyz", "", "HEIC", "jpe"}) {
    EXPECT_EQ(OutputExtension(type), std::nullopt) << type;
  }
}

// A source kept in its own type stays in it on both routes: the built-in
// route writes every format it reads.
TEST(ExtensionTable, OriginTypeIsTheSourcesOwnFormatOnBothRoutes) {
  // The two columns agree in every row. They stay separate so that a format which one route could
  // not write would show up as a difference in its row.
  struct Case {
    const char* type;
    const char* built_in;  // without an engine path
    const char* engine;
  };
  const Case cases[] = {
      {"heic", "heif", "heif"}, {"heif", "heif", "heif"},
      {"hif", "heif", "heif"},  {"jxl", "jxl", "jxl"},
      {"avif", "avif", "avif"}, {"png", "png", "png"},
      {"jpeg", "jpg", "jpg"},   {"tif", "tiff", "tiff"},
      {"gif", "gif", "gif"},    {"jp2", "jp2", "jp2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OriginExtension(c.type, true), c.built_in) << c.type;
    EXPECT_EQ(OriginExtension(c.type, false), c.engine) << c.type;
  }
  // Keeping the source's type does not let an unknown type through: it still needs a row in the
  // table.
  EXPECT_EQ(OriginExtension("xyz", true), std::nullopt);
}

// A source is converted as what its first bytes say, when its name gives a
// type of the table; otherwise (a type outside the table, bytes no built-in
// codec knows) the name's type stands.
TEST(ExtensionTable, SourceTypeFollowsTheBytes) {
  using namespace std::string_view_literals;
  // The heads are string views with the sv suffix because some hold NUL bytes. A plain C string
  // would end at the first of them, leaving the ftyp heads empty.
  struct Case {
    std::string_view type, head, converted_as;
  };
  // The ftyp heads are split into two literals because a hex escape swallows every hex digit after
  // it: \x1C directly followed by the f of "ftyp" would be read as one longer escape.
  const Case cases[] = {
      {"jpg", "\x89PNG\r\n\x1A\n"sv, "png"},
      {"png", "\xFF\xD8\xFF\xE0"sv, "jpg"},
      {"jpeg", "RIFF\0\0\0\0WEBPVP8 "sv, "webp"},
      {"gif", "\x89PNG\r\n\x1A\n"sv, "png"},
      {"heic",
       "\0\0\0\x1C"
       "ftypavif\0\0\0\0"sv,
       "avif"},
      {"jpg", "\xFF\xD8\xFF\xE1"sv, "jpg"},
      {"heic",
       "\0\0\0\x18"
       "ftypheic\0\0\0\0"sv,
       "heif"},
      {"gif", "GIF89a"sv, "gif"},
      {"png", "not a picture"sv, "png"},
      {"png", ""sv, "png"},
      {"xyz", "\x89PNG\r\n\x1A\n"sv, "xyz"},
      {"JPG", "\x89PNG\r\n\x1A\n"sv, "JPG"},
  };
  for (const Case& c : cases) {
    // The last two rows carry clear PNG bytes, yet "xyz" and "JPG" come back unchanged: without an
    // exact table row for the name's type, the bytes are not allowed to decide.
    EXPECT_EQ(SourceType(c.type, c.head), c.converted_as)
        << c.type << " " << c.converted_as;
  }
}

TEST(FileExtensions, GetFileExtAndIsSameExt) {
  struct Case {
    std::string target, type, preview, want_ext;
    bool want_same;
  };
  // Two things must hold for want_same: the preview's extension equals the output extension, and
  // the source really is of that type. So a .jpeg source kept in its type is not the same, because
  // its output is .jpg, and a PNG named .jpg is not the same either.
  const Case cases[] = {
      {"originType", "jpeg", "/p/a.jpeg", "jpg", false},
      {"originType", "jpeg", "/p/a.jpg", "jpg", true},
      {"originType", "jpg", "/p/a.JPG", "jpg", false},  // case counts
      {"originType", "png", "/p/a.png", "png", true},
      {"originType", "xyz", "/p/a.xyz", "", false},  // not in the table
      {"originType", "PNG", "/p/a.png", "", false},
      {"webp", "png", "/p/a.png", "webp", false},
      {"jpg", "jpg", "/p/a.jpg", "jpg", true},
      {"jpg", "png", "/p/a.jpg", "jpg", false},  // a PNG named .jpg
      {"originType", "png", "/p/a.jpg", "png", false},
      {"jpg", "jpg", "/p.d/file", "jpg", false},  // no extension
      {"gif", "gif", "/p/a.b.gif", "gif", true},
      {"", "png", "/p/a.", "", true},  // "." equals "." + ""
      {"originType", "heic", "/p/a.heic", "heif", false},
      {"originType", "avif", "/p/a.avif", "avif", true},
  };
  Services s;
  for (const Case& c : cases) {
    // The target is read from the settings at call time, so each row changes them before making
    // its file. The empty command path selects the route without an engine.
    s.Change([&](config::App& app) {
      app.Target = c.target;
      app.LibvipsCmdPath = "";
    });
    File f = s.MakeFile(c.preview, "a", c.type, "");
    EXPECT_EQ(f.GetFileExt(*s.config->Settings()), c.want_ext)
        << c.target << " " << c.type;
    EXPECT_EQ(f.isSameExt(*s.config->Settings()), c.want_same) << c.preview;
  }
  // One Services serves the whole loop, so these messages come from different rows. ".JPG" shows
  // that the extension is logged with its case kept; "/p.d/file" has none, as its only dot belongs
  // to a directory.
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kDebug, "【大小调整】文件扩展名：.JPG"));
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kDebug, "【大小调整】文件扩展名："));
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kDebug, "【大小调整】是否相同?: true"));
  EXPECT_TRUE(s.ctx.HasLog(LogLevel::kDebug, "【大小调整】是否相同?: false"));
}

TEST(FileJson, DecodesThePageDescription) {
  File f;
  // Filled beforehand to show that decoding replaces what the record held: "aGk=" is base64 for
  // "hi", which must be all that is left.
  f.Data = "old";
  // Keys match without regard to case ("SIZE", "isconverted"), and an unknown key is skipped
  // whatever its value. "path" fills TempCopy and "preview" fills Source, so the JSON names differ
  // from the field names.
  auto st = FileFromJSON(
      R"({"path":"/a/b.jpg","preview":"/a/b.jpg","ext":"jpg","type":"jpeg",)"
      R"("id":"u-1","name":"b","relDir":"Trip/day1","order":3,"SIZE":7,"BeforeSize":8,"unknown":[1],)"
      R"("isconverted":true,"convertedfile":"/x","data":"aGk="})",
      f);
  ASSERT_TRUE(st) << st.error().text();
  EXPECT_EQ(f.TempCopy, "/a/b.jpg");
  EXPECT_EQ(f.Source, "/a/b.jpg");
  EXPECT_EQ(f.Ext, "jpg");
  EXPECT_EQ(f.Type, "jpeg");
  EXPECT_EQ(f.ID, "u-1");
  EXPECT_EQ(f.Name, "b");
  EXPECT_EQ(f.RelDir, "Trip/day1");
  EXPECT_EQ(f.Order, 3);
  EXPECT_EQ(f.Size, 7);
  EXPECT_EQ(f.BeforeSize, 8);
  EXPECT_TRUE(f.IsConverted);
  EXPECT_EQ(f.ConvertedFile, "/x");
  EXPECT_EQ(f.Data, "hi");
}

TEST(FileJson, RefusesWhatDoesNotFitTheRecord) {
  // Values are not coerced: a number in quotes, a fraction for a size or 1 for a boolean fails the
  // whole description. So do bad base64, an array at the top level and a missing closing brace.
  const char* bad[] = {
      "not json",
      R"({"path":1})",
      R"({"size":"12"})",
      R"({"size":1.5})",
      R"({"IsConverted":1})",
      R"({"data":"%%%"})",
      R"({"relDir":["a"]})",
      R"({"order":"1"})",
      R"([1,2])",
      R"({"name":"a")",
  };
  for (const char* text : bad) {
    File f;
    auto st = FileFromJSON(text, f);
    EXPECT_FALSE(st) << text;
    if (!st) {
      EXPECT_FALSE(st.error().text().empty());
    }
  }
  File f;
  // A bare null is accepted, unlike the array above, which is refused.
  EXPECT_TRUE(FileFromJSON("null", f));
  // Without an order the file has none.
  ASSERT_TRUE(FileFromJSON(R"({"order":null,"name":"a"})", f));
  EXPECT_FALSE(f.Order);
}

TEST(FileJson, EncodesFieldsInOrder) {
  File f;
  f.TempCopy = "p";
  f.Data = "hi";
  f.Size = 2;
  // The whole text is compared, so key order and spelling are fixed, including the capitals of the
  // last two keys. An unset order is written as null, not left out or sent as 0.
  EXPECT_EQ(FileToJSON(f),
            R"({"path":"p","data":"aGk=","ext":"","preview":"","id":"",)"
            R"("type":"","name":"","relDir":"","order":null,"beforeSize":0,)"
            R"("size":2,)"
            R"("ConvertedFile":"","IsConverted":false})");
}

TEST(FileDecode, ByType) {
  Services s;
  const std::string jpeg = testutil::Jpeg(40, 30);
  const std::string png = testutil::Png(20, 10);
  const std::string webp = testutil::Webp(16, 8);
  // ok is the result of Decode, and also of a check given a budget; checks is the result of a
  // check without one. The BMP row shows that success does not imply a picture: ok is true while
  // width is 0.
  struct Case {
    std::string type, data;
    bool ok;
    int width;    // 0: no picture
    bool checks;  // intake's check passes
  };
  const Case cases[] = {
      {"jpeg", jpeg, true, 40, true},
      {"jpg", jpeg, true, 40, true},
      {"png", png, true, 20, true},
      {"webp", webp, true, 16, true},
      {"gif", testutil::Gif(12, 10), true, 12, true},
      {"gif", "GIF89a", false, 0, false},
      {"bmp", "BM", true, 0, true},
      {"jpg", "", false, 0, false},
      {"png", "", false, 0, false},
      {"webp", "", false, 0, false},
      {"png", jpeg, false, 0, false},
      {"webp", png, false, 0, false},
      // Without room for a picture, JPEG, PNG and WebP are checked by
      // their header only: damage further on is found when the worker
      // decodes them.
      {"jpg", jpeg.substr(0, jpeg.size() / 2), false, 0, true},
      {"png", png.substr(0, 60), false, 0, true},
      {"webp", webp.substr(0, 40), false, 0, true},
  };
  for (const Case& c : cases) {
    File f = s.MakeFile("/p/a." + c.type, "a", c.type, c.data);
    auto st = f.Decode();
    EXPECT_EQ(st.has_value(), c.ok) << c.type << " " << c.data.size();
    EXPECT_EQ(f.Image.has_value(), c.width > 0) << c.type;
    if (f.Image) {
      EXPECT_EQ(f.Image->width, c.width);
    }

    // Intake's check reads the source from disk and keeps nothing.
    File g = s.MakeFile(s.src_dir + "/a." + c.type, "a", c.type, c.data);
    // With Data empty the bytes can only come from the descriptor. That one descriptor also serves
    // the checks of h and k below, so a check must not depend on where the previous one left the
    // file position.
    g.Data.clear();
    auto opened = g.TakeIn();
    ASSERT_TRUE(opened);
    EXPECT_EQ(g.CheckSource(opened->fd.get()).has_value(), c.checks)
        << c.type << " " << c.data.size();
    EXPECT_FALSE(g.Image);
    EXPECT_TRUE(g.Data.empty());

    // With room in the budget intake decodes, fails as the decoder does,
    // and keeps the picture for the worker, charged until it goes.
    constexpr size_t kRoom = size_t{1} << 20;
    // 1 MiB has room for any picture of the table; the largest is 40 by 30, or 1200 pixels.
    PictureBudget room(kRoom);
    File h = s.MakeFile(s.src_dir + "/a." + c.type, "a", c.type, c.data);
    h.Data.clear();
    ASSERT_TRUE(h.TakeIn());
    EXPECT_EQ(h.CheckSource(opened->fd.get(), &room).has_value(), c.ok)
        << c.type << " " << c.data.size();
    EXPECT_EQ(h.Image.has_value(), c.width > 0) << c.type;
    EXPECT_TRUE(h.Data.empty());
    if (h.Image) {
      EXPECT_EQ(h.Image->width, c.width);
      // The charge may exceed the pixel bytes but must not fall short of them, and the budget
      // shrinks by exactly that charge.
      EXPECT_GE(h.ImageCharge.bytes(), h.Image->pixels.size());
      EXPECT_EQ(room.left(), kRoom - h.ImageCharge.bytes());
    }
    // Runs for rows without a picture too: a failed decode must leave nothing charged, and
    // releasing an empty charge must give nothing back.
    h.ImageCharge.Release();
    EXPECT_EQ(room.left(), kRoom);

    // A picture larger than what is left is decoded and dropped again.
    PictureBudget little(1);
    File k = s.MakeFile(s.src_dir + "/a." + c.type, "a", c.type, c.data);
    ASSERT_TRUE(k.TakeIn());
    // The verdict is still that of a full decode, although the picture cannot be kept. A JPEG cut
    // in half passes g's check but fails here.
    EXPECT_EQ(k.CheckSource(opened->fd.get(), &little).has_value(), c.ok);
    EXPECT_FALSE(k.Image);
    EXPECT_EQ(little.left(), 1u);
  }
}

TEST(FileDecode, RefusesTypesOutsideTheTable) {
  Services s;
  for (const char* type : {"xyz", "JPG", "PNG"}) {
    // The bytes are a sound JPEG, so only the type can be the cause of the refusal.
    File f = s.MakeFile("/p/a.x", "a", type, testutil::Jpeg(8, 8));
    auto st = f.Decode();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), std::string("不支持的文件类型：") + type);
    EXPECT_FALSE(f.Image);
  }
}

TEST(FileMeasures, ConvertedSizeAndSavings) {
  Services s;
  File f = s.MakeFile("/p/a.png", "a", "png", std::string(100, 'x'));
  auto none = f.GetConvertedSize();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "文件没有转换后的文件");
  EXPECT_FALSE(f.GetSavings());

  f.ConvertedFile = s.dir.Write("out/a.png", std::string(30, 'y'));
  // The fallback of -1 lets a failed result show up as a plain mismatch. Savings are the source's
  // size less the output's: 100 - 30 = 70.
  EXPECT_EQ(f.GetConvertedSize().value_or(-1), 30);
  EXPECT_EQ(f.GetSavings().value_or(-1), 70);

  // A path that is set but has no file behind it fails like an unset one, and the savings fail
  // with it.
  f.ConvertedFile = s.out_dir + "/missing.png";
  EXPECT_FALSE(f.GetConvertedSize());
  EXPECT_FALSE(f.GetSavings());
}

}  // namespace
}  // namespace brevalo::image
