/*
 * Builds a zip from files on disk in two steps: ZipEntries gives each path a name that is unique
 * inside the archive, and WriteZip adds the files under those names. Adding only registers a file;
 * its content is read when the archive is closed, so the files must exist until WriteZip returns.
 */
#include "shell/serve/zip_archive.h"

#include <fmt/format.h>
#include <zip.h>

#include <set>

namespace brevalo::shell::serve {

std::vector<ZipEntry> ZipEntries(const std::vector<std::string>& paths) {
  std::vector<ZipEntry> entries;
  std::set<std::string> taken;
  for (const std::string& path : paths) {
    const std::string base = path.substr(path.rfind('/') + 1);
    // Only the last dot starts an extension, and a leading dot does not: "a.tar.gz" splits into
    // "a.tar" and ".gz", while ".hidden" has none.
    const size_t dot = base.rfind('.');
    const std::string stem =
        dot == 0 || dot == std::string::npos ? base : base.substr(0, dot);
    const std::string ext =
        stem.size() == base.size() ? "" : base.substr(stem.size());
    std::string name = base;
    // Generated names are checked as well: for "x (2).png", "x.png", "x.png" the third finds both
    // taken and becomes "x (3).png".
    for (int n = 2; taken.contains(name); ++n) {
      name = fmt::format("{} ({}){}", stem, n, ext);
    }
    taken.insert(name);
    entries.push_back({name, path});
  }
  return entries;
}

Status WriteZip(const std::string& zip_path,
                const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text =
        fmt::format("zip {}: {}", zip_path, zip_error_strerror(&error));
    zip_error_fini(&error);
    return Fail(text);
  }
  // The text is built before the discard, which frees the archive holding the error. A failed
  // zip_close leaves the archive open, so this serves there too.
  auto failed = [&](const std::string& what) {
    std::string text = fmt::format("zip {}: {}", what, zip_strerror(archive));
    zip_discard(archive);
    return Fail(text);
  };
  for (const ZipEntry& entry : entries) {
    zip_source_t* source = zip_source_file(archive, entry.path.c_str(), 0, -1);
    if (!source) return failed(entry.path);
    const zip_int64_t index =
        zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The archive owns the source only once the add succeeds; until then it must be freed here.
    if (index < 0) {
      zip_source_free(source);
      return failed(entry.path);
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  // The files are read here, when the archive is written.
  if (zip_close(archive) != 0) return failed(zip_path);
  return {};
}

}  // namespace brevalo::shell::serve
