// Server: the routes that move files between the browser and this machine
// (uploads, downloads of outputs, the zip of several).

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/bridge/outcome.h"
#include "shell/bridge/request.h"
#include "shell/serve/server.h"
#include "shell/serve/zip_archive.h"

namespace brevalo::shell::serve {
namespace {

using nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr size_t kReadChunk = 1 << 16;

// Refusals carry an "error" text and a finished upload its "path", both as a JSON object.
void Answer(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(bridge::DumpJson(body), kJson);
}

// Undoes percent-encoding: "my%20photo.png" becomes "my photo.png". A broken escape such as "100%"
// makes GLib return null, which becomes "" here, so the upload route answers 400 just as for an
// absent name.
std::string Unescaped(const std::string& text) {
  gchar* plain = g_uri_unescape_string(text.c_str(), nullptr);
  std::string result = plain ? plain : "";
  g_free(plain);
  return result;
}

// "attachment" with the file name in the form every browser reads.
std::string Attachment(const std::string& name) {
  // With no extra characters allowed and FALSE for raw UTF-8, everything but unreserved characters
  // is escaped: "a b.png" gives "a%20b.png". Quotes and line breaks in a name therefore cannot end
  // the header value early.
  gchar* escaped = g_uri_escape_string(name.c_str(), nullptr, FALSE);
  std::string value = fmt::format("attachment; filename*=UTF-8''{}", escaped);
  g_free(escaped);
  return value;
}

// Streams the file at `path` as the body; `after` runs once it is sent or
// the connection ends. False when the file cannot be opened.
bool SendFile(httplib::Response& response, const std::string& path,
              const char* type, std::function<void()> after = {}) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  // Size and type are taken from the open descriptor, so they describe the file that will be read
  // even if the path is replaced meanwhile. Directories and devices are refused.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    // A failed start runs `after` at once, so a caller's cleanup happens on this path too and must
    // not be repeated there.
    if (after) after();
    return false;
  }
  response.set_content_provider(
      size_t(st.st_size), type,
      [fd](size_t offset, size_t length, httplib::DataSink& sink) {
        // httplib calls again with the next offset until the whole size is sent: 150000 bytes go
        // out as 65536, 65536 and 18928.
        std::string chunk(std::min(length, kReadChunk), '\0');
        const ssize_t n = pread(fd, chunk.data(), chunk.size(), off_t(offset));
        // Zero means the file became shorter than the size already announced; returning false ends
        // the transfer instead of waiting for bytes that will not come.
        if (n <= 0) return false;
        return sink.write(chunk.data(), size_t(n));
      },
      [fd, after = std::move(after)](bool) {
        // The descriptor has to stay open until here, because the chunks are read after SendFile
        // has returned.
        close(fd);
        if (after) after();
      });
  return true;
}

}  // namespace

void Server::RouteTransfers() {
  http_->Post("/__upload", [this](const httplib::Request& request,
                                  httplib::Response& response,
                                  const httplib::ContentReader& reader) {
    if (!uploads_) {
      Answer(response, 404, {{"error", "no uploads here"}});
      return;
    }
    const std::string name =
        Unescaped(request.get_header_value("X-Brevalo-Name"));
    if (name.empty()) {
      Answer(response, 400, {{"error", "an upload needs X-Brevalo-Name"}});
      return;
    }
    // An absent header reads as 0 and passes the early check in Begin; Write still counts the
    // bytes that really arrive.
    const int64_t declared =
        int64_t(request.get_header_value<uint64_t>("Content-Length"));
    auto receiver = uploads_->Begin(name, declared);
    if (!receiver) {
      // Refused before its body is read: the connection cannot be reused.
      response.set_header("Connection", "close");
      Answer(response, 413, {{"error", receiver.error().text()}});
      return;
    }
    // Kept outside the callback because the reader passes on only a bool, while the answer needs
    // the error text. An empty body leaves it at success.
    Status written;
    reader([&](const char* data, size_t size) {
      written = receiver->Write(data, size);
      return bool(written);
    });
    if (!written) {
      response.set_header("Connection", "close");
      Answer(response, 413, {{"error", written.error().text()}});
      return;
    }
    auto path = receiver->Finish();
    if (!path) {
      Answer(response, 500, {{"error", path.error().text()}});
      return;
    }
    Answer(response, 200, {{"path", *path}});
  });

  http_->Get("/__download", [this](const httplib::Request& request,
                                   httplib::Response& response) {
    const std::string path = request.get_param_value("path");
    // The path must equal a noted one character for character; another spelling of the same file
    // is not found.
    if (!uploads_ || !uploads_->IsOutput(path)) {
      Answer(response, 404, {{"error", "not an output of this server"}});
      return;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    response.set_header("Content-Disposition",
                        Attachment(path.substr(path.rfind('/') + 1)));
    response.set_header("Cache-Control", "no-store");
    if (!SendFile(response, path, "application/octet-stream")) {
      Answer(response, 404, {{"error", "the output is gone"}});
    }
  });

  http_->Post("/__download/all", [this](const httplib::Request& request,
                                        httplib::Response& response) {
    bridge::PageMessage message = bridge::ParseMessage(request.body);
    std::vector<std::string> paths;
    if (uploads_ && message.body.is_object() &&
        message.body.contains("paths") && message.body["paths"].is_array()) {
      for (const json& path : message.body["paths"]) {
        // Unknown paths and entries that are not strings are skipped without an error: of three
        // paths with one unknown, the archive holds two.
        if (path.is_string() && uploads_->IsOutput(path.get<std::string>())) {
          paths.push_back(path.get<std::string>());
        }
      }
    }
    // This also covers a null uploads_, which leaves the list empty, so folder() below is reached
    // only with uploads_ set.
    if (paths.empty()) {
      Answer(response, 404, {{"error", "no output to download"}});
      return;
    }
    // Shared by concurrent requests, so each archive gets its own name: download-1.zip, then
    // download-2.zip.
    static std::atomic<uint64_t> archives{0};
    const std::string zip_path =
        fmt::format("{}/download-{}.zip", uploads_->folder(), ++archives);
    if (Status st = WriteZip(zip_path, ZipEntries(paths)); !st) {
      unlink(zip_path.c_str());
      Answer(response, 500, {{"error", st.error().text()}});
      return;
    }
    response.set_header("Content-Disposition", Attachment("brevalo.zip"));
    response.set_header("Cache-Control", "no-store");
    // The archive is needed for this one answer only. SendFile runs the unlink whether the
    // transfer completes, breaks off or never starts.
    if (!SendFile(response, zip_path, "application/zip",
                  [zip_path] { unlink(zip_path.c_str()); })) {
      Answer(response, 500, {{"error", "the archive is gone"}});
    }
  });
}

}  // namespace brevalo::shell::serve
