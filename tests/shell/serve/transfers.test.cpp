// brevalo-serve's file transfers: uploads into the staging folder within
// their limits, downloads of this server's outputs only, and their zip.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "shell/serve/access.h"
#include "shell/serve/server.h"
#include "shell/serve/uploads.h"
#include "support/temp_dir.h"

namespace brevalo::shell::serve {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::TempDir;

// Gives an empty string when n is zero or less.
std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// Only the part after the last slash or backslash counts, leading dots and outer spaces go,
// control characters are dropped, and an empty remainder becomes "upload". The limit is 200 bytes,
// not characters: 70 three-byte characters are 210 bytes, 66 are 198, and a 67th would make 201.
// The cut ignores extensions, so the 300-letter name loses its ".png".
TEST(SanitiseName, KeepsOnlyASafeFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\ann\\shot.png", "shot.png"},
      {".hidden.png", "hidden.png"},
      {"  ..  spaced .png  ", "spaced .png"},
      {"a\nb\tc\x7f.png", "abc.png"},
      {"", "upload"},
      {"..", "upload"},
      {"dir/", "upload"},
      {"Ünïcødé 写真.webp", "Ünïcødé 写真.webp"},
      {std::string(300, 'x') + ".png", std::string(200, 'x')},
      // A cut never splits a character: 66 three-byte ones fit in 200.
      {Repeat("写", 70), Repeat("写", 66)},
  };
  for (const auto& [given, want] : cases) {
    EXPECT_EQ(SanitiseName(given), want) << given;
  }
}

// Runs a real server on the loopback interface for each test. The members' order matters: server_
// is built last from the ones above it, and so is destroyed first, while the objects it was given
// still exist.
class TransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Limits this small let a test cross them with short bodies: 1000 bytes for one file, 1500 for
    // all together.
    auto made = Uploads::Create({.per_file = 1000, .total = 1500});
    ASSERT_TRUE(made);
    uploads_ = std::move(*made);
    server_.SetUploads(uploads_.get());
    bridge_.StartUp([] {});
    // Port 0 lets the system pick a free port, so Client must ask the server for the number.
    ASSERT_TRUE(server_.Bind(0));
    server_.Start();
  }
  void TearDown() override { server_.Stop(); }

  httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_.port());
    // A server that stops answering fails the request after five seconds instead of hanging the
    // test.
    client.set_read_timeout(5s);
    return client;
  }
  httplib::Headers Headers(const std::string& name = "") {
    httplib::Headers headers{{"X-Brevalo-Token", token_}};
    // An empty name leaves the header out altogether, which is how the "no name" case is made.
    if (!name.empty()) headers.emplace("X-Brevalo-Name", name);
    return headers;
  }
  // The name goes into the header as given, so callers percent-encode whatever is not plain ASCII.
  httplib::Result Upload(const std::string& name, const std::string& body) {
    return Client().Post("/__upload", Headers(name), body,
                         "application/octet-stream");
  }
  // Walks subfolders as well, since uploads of the same name are kept at different paths, and
  // counts regular files only.
  std::vector<std::string> Staged() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(uploads_->folder())) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    return files;
  }

  std::unique_ptr<Uploads> uploads_;
  EventHub events_;
  assets::AssetServer assets_{nullptr, "/none", nullptr};
  bridge::Bridge bridge_{bridge::Bindings{}};
  std::string token_ = NewToken();
  Server server_{bridge_, assets_, events_, token_, ServerHooks{}};
};

TEST_F(TransfersTest, UploadsAreStagedUnderTheirSafeNamesWithinTheLimits) {
  // The header decodes to "../写.png"; the folder part must be dropped and the character kept. This
  // uses 600 of the 1500 bytes.
  auto first = Upload("..%2F%E5%86%99.png", std::string(600, 'a'));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  const std::string path = json::parse(first->body)["path"];
  // The added slash keeps a sibling folder whose name merely begins the same from matching.
  EXPECT_TRUE(path.starts_with(uploads_->folder() + "/")) << path;
  EXPECT_EQ(fs::path(path).filename(), "写.png");
  EXPECT_EQ(TempDir::Read(path), std::string(600, 'a'));
  EXPECT_EQ(fs::status(uploads_->folder()).permissions() & fs::perms::all,
            fs::perms::owner_all);

  // The same name again gets a place of its own.
  auto second = Upload("%E5%86%99.png", "b");
  ASSERT_EQ(second->status, 200);
  EXPECT_NE(json::parse(second->body)["path"], path);

  struct Refused {
    std::string label;
    httplib::Result result;
    int status;
    std::string error;  // the start of the answer's error
  };
  // The uploads run here, in order, while the array is built. 601 bytes are already held, so
  // "more.png" passes the limit per file with 900 but would bring the sum to 1501. That the
  // refused 1001 bytes are not counted matters for later uploads, not for this case.
  Refused refused[] = {
      {"per file", Upload("big.png", std::string(1001, 'c')), 413,
       "big.png is larger than the limit of 1000 bytes per file"},
      {"in all", Upload("more.png", std::string(900, 'd')), 413,
       "more.png is larger than the limit of 1500 bytes of uploads in all"},
      {"no name", Upload("", "e"), 400, "an upload needs X-Brevalo-Name"},
      {"no token",
       Client().Post("/__upload", {{"X-Brevalo-Name", "x.png"}}, "f",
                     "application/octet-stream"),
       403, ""},
  };
  for (Refused& r : refused) {
    SCOPED_TRACE(r.label);
    // A result without a response is false, and reading its status would be invalid.
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->status, r.status);
    // An empty error means that only the status is checked.
    if (!r.error.empty()) {
      EXPECT_EQ(json::parse(r.result->body)["error"], r.error);
    }
  }
  // The two are the uploads accepted above.
  EXPECT_EQ(Staged().size(), 2u) << "nothing of a refused upload is kept";
}

TEST_F(TransfersTest, ABodyOfNoDeclaredSizeIsCutAtTheLimit) {
  // Sent in chunks, so the size shows only as the body arrives.
  auto result = Client().Post(
      "/__upload", Headers("stream.png"),
      [](size_t offset, httplib::DataSink& sink) {
        // The offset is what has been sent so far, so up to eight chunks of 500 bytes go out, four
        // times the limit per file.
        if (offset >= 4000) {
          sink.done();
          return true;
        }
        std::string chunk(500, 's');
        return sink.write(chunk.data(), chunk.size());
      },
      "application/octet-stream");
  if (result) EXPECT_EQ(result->status, 413);  // or the connection is cut
  // The next upload also depends on the cut one being given back: if more than 500 of its bytes
  // still counted, another 1000 would exceed 1500.
  EXPECT_TRUE(Staged().empty());
  // The limit in all is whole again.
  EXPECT_EQ(Upload("after.png", std::string(1000, 'a'))->status, 200);
}

// Unpacks an archive held in memory into a map from entry name to content. Entries with equal
// names would collapse into one, so a comparison with the map also shows when names were not made
// distinct.
std::map<std::string, std::string> ZipContent(const std::string& bytes) {
  std::map<std::string, std::string> files;
  zip_error_t error;
  // The 0 means libzip does not free the buffer: it only borrows the bytes, which must outlive the
  // archive.
  zip_source_t* source =
      zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it
    // and zip_close releases it.
    zip_source_free(source);
    ADD_FAILURE() << "not a zip";
    return files;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, zip_uint64_t(i), 0, &st);
    // The buffer takes the entry's uncompressed size, so one read can fill it.
    std::string content(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    files[st.name] = content;
  }
  zip_close(archive);
  return files;
}

TEST_F(TransfersTest, OnlyOutputsOfTheRunsAreDownloaded) {
  TempDir dir;
  const std::string one = dir.Write("a/photo.webp", "first");
  const std::string two = dir.Write("b/photo.webp", "second");
  const std::string other = dir.Write("c/secret.txt", "not an output");
  // Only noted paths may be downloaded; the third file exists but is left unnoted on purpose for
  // the refusals below.
  uploads_->NoteOutput(one);
  uploads_->NoteOutput(two);

  auto got = Client().Get(
      "/__download?path=" + httplib::detail::encode_query_param(one),
      Headers());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "first");
  EXPECT_EQ(got->get_header_value("Content-Disposition"),
            "attachment; filename*=UTF-8''photo.webp");
  // An unnoted path gets 404, the same as a missing file would, even though the first of these is
  // there to be read.
  for (const std::string& path : {other, std::string("/etc/passwd")}) {
    auto refused = Client().Get(
        "/__download?path=" + httplib::detail::encode_query_param(path),
        Headers());
    EXPECT_EQ(refused->status, 404) << path;
  }

  // The unnoted path and the number 7 are skipped without failing the request. Both outputs are
  // called photo.webp, so the second gets " (2)" before its extension.
  auto all = Client().Post("/__download/all", Headers(),
                           json{{"paths", {one, other, two, 7}}}.dump(),
                           "application/json");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->status, 200) << all->body;
  EXPECT_EQ(all->get_header_value("Content-Type"), "application/zip");
  EXPECT_EQ(ZipContent(all->body),
            (std::map<std::string, std::string>{{"photo.webp", "first"},
                                                {"photo (2).webp", "second"}}));
  // With no path left after the skipping, the answer is 404 and not an empty archive.
  EXPECT_EQ(Client()
                .Post("/__download/all", Headers(),
                      json{{"paths", {other}}}.dump(), "application/json")
                ->status,
            404);
  // The archive is not left behind.
  for (const std::string& file : Staged()) {
    EXPECT_FALSE(file.ends_with(".zip")) << file;
  }
}

}  // namespace
}  // namespace brevalo::shell::serve
