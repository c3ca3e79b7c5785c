/*
 * Drives an AssetServer over a GResource of pages and checks which requests it answers itself and
 * which it hands to a fallback HttpHandler. Serve runs one request in process and returns status,
 * content type and body, so no socket is involved. The fallback is a recorder whose reply a test
 * sets between calls, and its request list shows what was passed on. The last tests look at the
 * program's own pages and at the functions that pick a content type from a name or from bytes.
 */
#include "shell/assets/asset_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

// C linkage keeps the name unmangled, so it links to a resource accessor compiled as C.
extern "C" GResource* brevalo_test_pages_get_resource(void);

namespace brevalo::shell::assets {
namespace {

using testing::TempDir;

// Records the requests it gets and answers them with the path.
class RecordingHandler final : public HttpHandler {
 public:
  void ServeHTTP(HttpResponseWriter& response,
                 const HttpRequest& request) override {
    requests.push_back(request.method + " " + request.path);
    response.WriteHeader(status);
    // Leaving the header unset makes the server under test pick a type itself.
    if (!type.empty()) response.SetContentType(type);
    (void)response.Write(body.empty() ? "fallback " + request.path : body);
  }
  int status = 200;
  // When empty, the reply is "fallback " plus the path, which shows that the path arrived
  // unchanged.
  std::string body;
  std::string type;  // set when not empty
  std::vector<std::string> requests;
};

TEST(AssetServer, AnswersEmbeddedFilesWithTheirType) {
  RecordingHandler fallback;
  AssetServer server(brevalo_test_pages_get_resource(), "/test/pages",
                     &fallback);
  // "/settings" finds its page without an extension, and "/docs" and "/docs/" give the same page.
  // Serve keeps the body even for HEAD. Only the start of each body is compared, so the rest of a
  // page may change.
  struct Case {
    std::string method, path, type, body_start;
  } cases[] = {
      {"GET", "/", "text/html; charset=utf-8", "<!doctype html><title>index"},
      {"GET", "/index.html", "text/html; charset=utf-8",
       "<!doctype html><title>index"},
      {"HEAD", "/", "text/html; charset=utf-8", "<!doctype html><title>index"},
      {"GET", "/settings", "text/html; charset=utf-8",
       "<!doctype html><title>settings"},
      {"GET", "/docs", "text/html; charset=utf-8",
       "<!doctype html><title>docs"},
      {"GET", "/docs/", "text/html; charset=utf-8",
       "<!doctype html><title>docs"},
      {"GET", "/assets/app.js", "text/javascript; charset=utf-8",
       "console.log"},
      {"GET", "/assets/style.css", "text/css; charset=utf-8", "body{}"},
      {"GET", "/logo.svg", "image/svg+xml", "<svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    Answer answer = server.Serve(c.method, c.path);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, c.type);
    EXPECT_TRUE(answer.body.starts_with(c.body_start)) << answer.body;
  }
  // The recorder also answers 200 by default, so the status alone would not show who replied.
  EXPECT_TRUE(fallback.requests.empty());
}

TEST(AssetServer, PassesEverythingElseToTheFallback) {
  RecordingHandler fallback;
  AssetServer server(brevalo_test_pages_get_resource(), "/test/pages",
                     &fallback);
  server.Serve("GET", "/home/ann/photo.jpg");
  server.Serve("GET", "/assets/missing.js");
  // Resolving the ".." would lead to the embedded index, but the path is matched as written and
  // passed on unresolved.
  server.Serve("GET", "/settings.html/../index.html");
  // Another method never gets an embedded file.
  server.Serve("POST", "/index.html");
  server.Serve("PUT", "/home/ann/photo.jpg");
  // Comparing the whole list checks the order too, and that nothing was forwarded twice.
  EXPECT_EQ(fallback.requests, (std::vector<std::string>{
                                   "GET /home/ann/photo.jpg",
                                   "GET /assets/missing.js",
                                   "GET /settings.html/../index.html",
                                   "POST /index.html",
                                   "PUT /home/ann/photo.jpg",
                               }));
}

TEST(AssetServer, TypesTheFallbacksAnswers) {
  RecordingHandler fallback;
  AssetServer server(brevalo_test_pages_get_resource(), "/test/pages",
                     &fallback);
  // The type the fallback gives wins over the name's.
  fallback.type = "image/webp";
  Answer photo = server.Serve("GET", "/p/Photo.PNG");
  EXPECT_EQ(photo.content_type, "image/webp");
  EXPECT_EQ(photo.body, "fallback /p/Photo.PNG");
  fallback.type.clear();
  // None given: by extension, whatever its case, else sniffed.
  EXPECT_EQ(server.Serve("GET", "/p/Notes.TXT").content_type,
            "text/plain; charset=utf-8");
  // The explicit length is needed because the bytes contain NULs: 8 of signature, 4 of chunk
  // length and 4 of "IHDR" make 16.
  fallback.body = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  EXPECT_EQ(server.Serve("GET", "/p/picture").content_type, "image/png");
  // Failures are plain text, with the fallback's status.
  fallback.status = 400;
  fallback.body = "Could not load file /p/a.png";
  // The name ends in .png, yet the failure status outranks the extension.
  Answer failed = server.Serve("GET", "/p/a.png");
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(failed.content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(failed.body, "Could not load file /p/a.png");
}

TEST(AssetServer, ProgramEmbedsItsPages) {
  AssetServer server(EmbeddedPages(), std::string(kEmbeddedPagesPrefix),
                     nullptr);
  Answer index = server.Serve("GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("<html"), std::string::npos);
}

TEST(ContentType, KnowsThePagesOwnFiles) {
  EXPECT_EQ(ContentTypeForName("/a/b.woff2"), "font/woff2");
  EXPECT_EQ(ContentTypeForName("/icon.PNG"), "image/png");
  // Pictures from disk are the local file handler's to type.
  EXPECT_EQ(ContentTypeForName("x.webp"), "");
  EXPECT_EQ(ContentTypeForName("/locales/en/translation.json"),
            "application/json");
  // The dot belongs to a folder, so the last component has no extension.
  EXPECT_EQ(ContentTypeForName("/a.b/c"), "");
  // With no extension the content decides; the length 4 keeps the leading NUL.
  EXPECT_EQ(ContentTypeForFile("/a.b/c", std::string("\0\x01\x02\xff", 4)),
            "application/octet-stream");
}

}  // namespace
}  // namespace brevalo::shell::assets
