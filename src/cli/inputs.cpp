/*
 * Turns command-line paths into Input records by asking the file system what each one is.
 * FindInputs makes each path absolute, describes files itself and hands folders to one shared
 * Walker, which appends to the same list, so the order of the paths is kept. A path that cannot be
 * used does not stop the search: the reason goes into its record. Files of other extensions are
 * reported when given by name but passed over inside folders.
 */
#include "cli/inputs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "backend/common/path.h"
#include "base/error.h"

namespace brevalo::cli {
namespace {

std::string Lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return text;
}

std::string Absolute(const std::string& path) {
  if (path.starts_with("/")) return CleanPath(path);
  char* cwd = getcwd(nullptr, 0);
  std::string base = cwd ? cwd : "/";
  free(cwd);
  return JoinPath({base, path});
}

// The last dot splits the base name: "a.tar.GZ" gives the name "a.tar" and the extension "gz".
// Without a dot the extension is empty.
Input Describe(const std::string& path, std::string rel_dir) {
  Input input;
  input.path = path;
  input.rel_dir = std::move(rel_dir);
  std::string base = path.substr(path.rfind('/') + 1);
  size_t dot = base.rfind('.');
  input.name = dot == std::string::npos ? base : base.substr(0, dot);
  input.ext = dot == std::string::npos ? "" : Lower(base.substr(dot + 1));
  return input;
}

class Walker {
 public:
  explicit Walker(std::vector<Input>& out) : out_(out) {}

  // Adds the accepted files below `dir`, whose folder relative to the
  // given folder's parent is `rel`.
  void Walk(const std::string& dir, const std::string& rel) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return;
    // A folder reached again (a link loop, or two links to one folder) is
    // not walked twice.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) return;
    DIR* handle = opendir(dir.c_str());
    if (!handle) {
      Input input = Describe(dir, rel);
      input.problem = Error::FromErrno("open folder", errno).text();
      out_.push_back(std::move(input));
      return;
    }
    // The names are collected and the handle closed before going deeper, so nested folders do not
    // keep handles open. Sorting replaces readdir's unspecified order.
    std::vector<std::string> names;
    while (dirent* entry = readdir(handle)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(handle);
    std::ranges::sort(names);
    for (const std::string& name : names) {
      const std::string path = JoinPath({dir, name});
      if (stat(path.c_str(), &st) != 0) continue;  // a dangling link
      if (S_ISDIR(st.st_mode)) {
        // The relative folder grows by one name per level: "trip" and "day1" give "trip/day1".
        Walk(path, rel.empty() ? name : rel + "/" + name);
        continue;
      }
      Input input = Describe(path, rel);
      // The extension is checked first, so a pipe named a.png is reported while one named a.txt is
      // silently left out.
      if (!IsAcceptedExtension(input.ext)) continue;
      if (!S_ISREG(st.st_mode)) input.problem = "not a regular file";
      out_.push_back(std::move(input));
    }
  }

 private:
  std::vector<Input>& out_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

bool IsAcceptedExtension(const std::string& ext) {
  static const std::set<std::string> kAccepted = {
      "webp", "jpg", "jpeg", "png",  "gif", "tiff", "heif", "avif",
      "jp2",  "svg", "bmp",  "heic", "hif", "jxl",  "tif"};
  return kAccepted.contains(ext);
}

// gif, tiff, tif, jp2, svg and bmp are accepted but not listed here; Problem refuses them when no
// vips path is set.
bool IsBuiltInExtension(const std::string& ext) {
  static const std::set<std::string> kBuiltIn = {
      "webp", "jpg", "jpeg", "png", "heic", "heif", "hif", "avif", "jxl"};
  return kBuiltIn.contains(ext);
}

std::vector<Input> FindInputs(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  // One Walker serves all paths, so a folder given twice, or already reached through another one,
  // adds nothing the second time.
  Walker walker(inputs);
  for (const std::string& given : paths) {
    const std::string path = Absolute(given);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      Input input = Describe(path, "");
      input.problem = Error::FromErrno("stat", errno).text();
      inputs.push_back(std::move(input));
    } else if (S_ISDIR(st.st_mode)) {
      std::string name = path.substr(path.rfind('/') + 1);
      walker.Walk(path, name.empty() ? "" : name);
    } else {
      Input input = Describe(path, "");
      if (!S_ISREG(st.st_mode)) {
        input.problem = "not a regular file";
      } else if (!IsAcceptedExtension(input.ext)) {
        input.problem =
            "not an image type that is taken in: " +
            (input.ext.empty() ? std::string("no extension") : input.ext);
      }
      inputs.push_back(std::move(input));
    }
  }
  return inputs;
}

}  // namespace brevalo::cli
