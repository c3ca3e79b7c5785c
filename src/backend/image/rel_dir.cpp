#include "backend/image/rel_dir.h"

#include <errno.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "backend/common/path.h"

namespace brevalo::image {
namespace {

Error Refused(const std::string& rel_dir, std::string_view why) {
  return Error("relative folder \"" + rel_dir +
               "\" refused: " + std::string(why));
}

// The elements of rel_dir, "" and "." left out, or why it is refused.
Result<std::vector<std::string_view>> Elements(const std::string& rel_dir) {
  std::vector<std::string_view> elements;
  if (rel_dir.empty()) return elements;
  if (rel_dir.front() == '/') return Fail(Refused(rel_dir, "it is absolute"));
  size_t start = 0;
  while (start <= rel_dir.size()) {
    size_t end = rel_dir.find('/', start);
    if (end == std::string::npos) end = rel_dir.size();
    const std::string_view element(rel_dir.data() + start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      return Fail(Refused(rel_dir, "\"..\" leaves the output folder"));
    }
    elements.push_back(element);
  }
  return elements;
}

// Walks out_dir/rel_dir one folder at a time below out_dir, refusing what
// climbs out; with `make`, missing folders are created on the way.
Status Walk(const std::string& rel_dir, const std::string& out_dir, bool make) {
  auto elements = Elements(rel_dir);
  if (!elements) return std::unexpected(elements.error());
  std::string path = out_dir;
  for (std::string_view element : *elements) {
    path = JoinPath({path, element});
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT)
        return Fail(Error::FromErrno("lstat " + path, errno));
      if (!make) return {};  // nothing below a missing folder exists
      // Another file of the run may make the same folder at the same time.
      if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return Fail(Error::FromErrno("mkdir " + path, errno));
      }
      if (lstat(path.c_str(), &st) != 0) {
        return Fail(Error::FromErrno("lstat " + path, errno));
      }
    }
    if (S_ISLNK(st.st_mode)) {
      return Fail(Refused(rel_dir, "\"" + path + "\" is a symbolic link"));
    }
  }
  return {};
}

}  // namespace

Status CheckRelDir(const std::string& rel_dir, const std::string& out_dir) {
  return Walk(rel_dir, out_dir, false);
}

Status MakeRelDir(const std::string& rel_dir, const std::string& out_dir) {
  return Walk(rel_dir, out_dir, true);
}

}  // namespace brevalo::image
