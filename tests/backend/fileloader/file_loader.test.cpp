#include "backend/fileloader/file_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/webp/webp.h"
#include "support/bounded_child.h"
#include "support/modern_fixtures.h"
#include "support/non_regular_files.h"
#include "support/picture_fixtures.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo::fileloader {
namespace {

using shell::BufferedResponse;
using shell::HttpRequest;
using shell::LogLevel;
using testing::RecordingContext;
using testing::TempDir;

struct Answer {
  int status;
  std::string body;
  std::string type;  // the content type it set, "" for none
};

Answer Serve(FileLoader& loader, const std::string& path,
             const std::string& method = "GET") {
  BufferedResponse response;
  loader.ServeHTTP(response, HttpRequest{method, path});
  return {response.status, response.body, response.content_type};
}

TEST(FileLoader, AnswersEachKindOfPath) {
  TempDir dir;
  const std::string bytes("\x89PNG\r\n\x1a\n\0binary", 15);
  std::string picture = dir.Write("with space/photo.png", bytes);
  std::string empty = dir.Write("empty.jpg", "");
  std::string missing = dir.file("missing.jpg");
  std::string folder = dir.file("with space");

  struct Case {
    std::string path;
    std::string method;
    Answer want;
  } cases[] = {
      {picture, "GET", {200, bytes}},
      // Other methods reach the handler too and read the same file.
      {picture, "POST", {200, bytes}},
      {missing, "GET", {400, "Could not load file " + missing}},
      {folder, "GET", {400, "Could not load file " + folder}},
      {empty, "GET", {404, "Empty file " + empty}},
  };
  FileLoader loader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    Answer got = Serve(loader, c.path, c.method);
    EXPECT_EQ(got.status, c.want.status);
    EXPECT_EQ(got.body, c.want.body);
  }
}

Answer ServeQuery(FileLoader& loader, const std::string& path,
                  const std::string& query) {
  BufferedResponse response;
  loader.ServeHTTP(response, HttpRequest{"GET", path, query});
  return {response.status, response.body, response.content_type};
}

int PngWidth(const std::string& bytes) {
  auto picture = basic::png::DecodePNG(bytes);
  return picture ? picture->width : -1;
}

std::string PngOfWidth(int width) {
  return *basic::png::EncodePNG(
      testing::Gradient(width, width / 2, image::PixelLayout::kRGB), 100);
}

TEST(FileLoader, AWidthInTheQueryAsksForAReducedPicture) {
  TempDir dir;
  const std::string path = dir.Write("photo.png", PngOfWidth(300));
  const std::string gif = dir.Write("anim.gif", "GIF89a not decoded");
  FileLoader loader;

  Answer small = ServeQuery(loader, path, "t=0.25&w=96");
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(PngWidth(small.body), 96);

  // Widths out of range, and types the built-in codecs do not read, get the
  // file itself.
  for (const char* query : {"", "t=1", "w=0", "w=abc", "w=96x", "w=5000"}) {
    EXPECT_EQ(PngWidth(ServeQuery(loader, path, query).body), 300) << query;
  }
  EXPECT_EQ(ServeQuery(loader, gif, "w=96").body, "GIF89a not decoded");

  // A changed file is never answered from the older copy.
  const std::string wider = PngOfWidth(64);
  dir.Write("photo.png", wider);
  EXPECT_EQ(PngWidth(ServeQuery(loader, path, "w=96").body), 64);
}

// Web views show neither HEIC nor JPEG XL: those come as a decoded copy, at
// full size without a width and reduced with one. AVIF they show.
TEST(FileLoader, PicturesWebViewsCannotShowComeDecoded) {
  TempDir dir;
  const image::Picture photo =
      testing::Gradient(300, 200, image::PixelLayout::kRGB);
  image::Picture clear = testing::Gradient(300, 200, image::PixelLayout::kRGBA);
  const std::string avif_bytes =
      testing::MakeHeif(photo, testing::HeifCodec::kAv1);
  const std::string heic = dir.Write(
      "phone.heic", testing::MakeHeif(photo, testing::HeifCodec::kHevc));
  const std::string jxl = dir.Write("clear.jxl", testing::MakeJxl(clear));
  const std::string avif = dir.Write("a.avif", avif_bytes);
  FileLoader loader;

  auto full = basic::jpeg::DecodeJPEG(ServeQuery(loader, heic, "").body);
  ASSERT_TRUE(full) << "a HEIC comes as a JPEG";
  EXPECT_EQ(full->width, 300);
  EXPECT_LT(testing::MeanAbsDiff(*full, photo), 6.0);
  auto with_alpha = basic::png::DecodePNG(ServeQuery(loader, jxl, "").body);
  ASSERT_TRUE(with_alpha) << "a picture with alpha comes as a PNG";
  EXPECT_EQ(with_alpha->layout, image::PixelLayout::kRGBA);
  EXPECT_LT(testing::MeanAbsDiff(*with_alpha, clear), 1.0);
  EXPECT_EQ(ServeQuery(loader, avif, "").body, avif_bytes);

  for (const std::string& path : {heic, jxl, avif}) {
    SCOPED_TRACE(path);
    auto small = basic::webp::DecodeWebP(ServeQuery(loader, path, "w=96").body);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 96);
    EXPECT_EQ(small->height, 64);
  }

  // One that does not decode is answered with its bytes.
  const std::string broken =
      testing::MakeHeif(photo, testing::HeifCodec::kHevc).substr(0, 300);
  const std::string cut = dir.Write("cut.heic", broken);
  EXPECT_EQ(ServeQuery(loader, cut, "").body, broken);
  EXPECT_EQ(ServeQuery(loader, cut, "w=96").body, broken);
}

// An answer says what it holds (a copy is not its source's format), from
// the registry's MIME types; what no format row knows gets no type.
TEST(FileLoader, AnswersSayWhatTheyHold) {
  TempDir dir;
  const image::Picture photo =
      testing::Gradient(300, 200, image::PixelLayout::kRGB);
  const std::string heic = dir.Write(
      "phone.HEIC", testing::MakeHeif(photo, testing::HeifCodec::kHevc));
  const std::string png = dir.Write("a.png", PngOfWidth(300));
  const std::string avif =
      dir.Write("a.avif", testing::MakeHeif(photo, testing::HeifCodec::kAv1));
  const std::string cut = dir.Write(
      "cut.heic",
      testing::MakeHeif(photo, testing::HeifCodec::kHevc).substr(0, 300));
  const std::string svg = dir.Write("logo.svg", "<svg/>");
  const std::string text = dir.Write("notes.txt", "hello");
  FileLoader loader;
  struct Case {
    std::string path, query, type;
  } cases[] = {
      {heic, "", "image/jpeg"},   {heic, "w=96", "image/webp"},
      {png, "", "image/png"},     {png, "w=96", "image/png"},
      {avif, "", "image/avif"},   {cut, "", "image/heif"},
      {svg, "", "image/svg+xml"}, {text, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + "?" + c.query);
    EXPECT_EQ(ServeQuery(loader, c.path, c.query).type, c.type);
  }
}

// Files that cannot be read, also for root: a path through a regular file,
// and a file that opens but fails on read (this process's memory at address
// 0). Without root, a file without read permission too.
TEST(FileLoader, UnreadableFileIsABadRequest) {
  TempDir dir;
  std::vector<std::string> paths = {dir.Write("plain", "x") + "/a.png",
                                    "/proc/self/mem"};
  if (geteuid() != 0) {
    std::string secret = dir.Write("secret.png", "bytes");
    chmod(secret.c_str(), 0);
    paths.push_back(secret);
  }
  FileLoader loader;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Serve(loader, path).status, 400);
  }
}

TEST(FileLoader, LogsEveryRequestThroughTheContext) {
  TempDir dir;
  std::string picture = dir.Write("a.png", "x");
  RecordingContext ctx;
  FileLoader loader;
  ASSERT_TRUE(loader.OnStartup(&ctx));
  Serve(loader, picture);
  std::vector<std::string> lines;
  for (const auto& line : ctx.logs()) {
    EXPECT_EQ(line.level, LogLevel::kInfo);
    lines.push_back(line.message);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Request received: " + picture,
                       "Requested file: " + picture,
                       "Requested file done: " + picture,
                   }));
}

TEST(FileLoader, WorksBeforeStartUpWithoutAContext) {
  TempDir dir;
  FileLoader loader;
  EXPECT_EQ(Serve(loader, dir.Write("a.png", "x")).status, 200);
}

// A response whose body can no longer be delivered (the page went away).
class BrokenResponse final : public shell::HttpResponseWriter {
 public:
  void WriteHeader(int) override {}
  Status Write(std::string_view) override {
    return Fail("connection reset by peer");
  }
};

TEST(FileLoader, LogsAFailedWrite) {
  TempDir dir;
  RecordingContext ctx;
  FileLoader loader;
  loader.SetContext(&ctx);
  BrokenResponse response;
  loader.ServeHTTP(response, HttpRequest{"GET", dir.Write("a.png", "x")});
  EXPECT_TRUE(ctx.HasLog(LogLevel::kError,
                         "failed to write response: connection reset by peer"));
}

// A response that throws: the handler reports it on stdout and returns.
class ThrowingResponse final : public shell::HttpResponseWriter {
 public:
  void WriteHeader(int) override {}
  Status Write(std::string_view) override { throw std::bad_alloc(); }
};

TEST(FileLoader, RecoversFromAFailureInside) {
  TempDir dir;
  FileLoader loader;
  ThrowingResponse response;
  ::testing::internal::CaptureStdout();
  loader.ServeHTTP(response, HttpRequest{"GET", dir.Write("a.png", "x")});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Recovered from panic: std::bad_alloc\n");
}

TEST(FileLoader, RefusesWhatIsNotARegularFileWithoutWaitingOrGrowing) {
  TempDir dir;
  FileLoader loader;
  for (const auto& odd : testing::MakeNonRegularFiles(dir)) {
    SCOPED_TRACE(odd.label);
    // Run where an endless read or a FIFO's wait is cut short by limits.
    auto outcome = testing::RunBounded([&] {
      Answer got = Serve(loader, odd.path);
      return got.status == 400 && got.body == "Could not load file " + odd.path;
    });
    EXPECT_TRUE(outcome.passed) << outcome.how;
  }
}

}  // namespace
}  // namespace brevalo::fileloader
