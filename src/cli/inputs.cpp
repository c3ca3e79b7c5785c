/*
 * Makes the command-line paths absolute and turns them into one flat list of Input records. Files
 * are judged directly, folders through WalkFolder with callbacks that append to the same list.
 * Failures become records with a problem text, so the caller can report them in place and the
 * search goes on.
 */
#include "cli/inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "backend/common/path.h"
#include "backend/formats/registry.h"
#include "base/error.h"
#include "cli/folder_walk.h"

namespace brevalo::cli {
namespace {

std::string Lower(std::string text) {
  // The parameter is unsigned char because tolower is undefined for negative values, which plain
  // char can give for non-ASCII bytes.
  std::ranges::transform(text, text.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return text;
}

Input Describe(const std::string& path, std::string rel_dir) {
  Input input;
  input.path = path;
  input.rel_dir = std::move(rel_dir);
  std::string base = path.substr(path.rfind('/') + 1);
  // The last dot splits the name: "Trip.v2.JPG" gives the name "Trip.v2" and the extension "jpg".
  // Without a dot the whole base name is kept and the extension is empty.
  size_t dot = base.rfind('.');
  input.name = dot == std::string::npos ? base : base.substr(0, dot);
  input.ext = dot == std::string::npos ? "" : Lower(base.substr(dot + 1));
  return input;
}

// Adds the accepted files below the folder `dir`, whose place is `rel`; a
// folder reached again (a link loop, or two links to one folder) is not
// walked twice.
void AddFolder(const std::string& dir, const std::string& rel,
               std::vector<Input>& out,
               std::set<std::pair<dev_t, ino_t>>& visited) {
  FolderVisit visit;
  visit.enter = [&](const std::string&, const std::string&,
                    const struct stat& st) {
    // insert reports false for a device and inode pair already present, which ends the walk there.
    // The set is shared by all the given paths, so a folder named twice is listed once; files are
    // not checked for repeats.
    return visited.insert({st.st_dev, st.st_ino}).second;
  };
  visit.unreadable = [&](const std::string& path, const std::string& at,
                         int error_number) {
    Input input = Describe(path, at);
    input.problem = Error::FromErrno("open folder", error_number).text();
    out.push_back(std::move(input));
  };
  visit.file = [&](const std::string& path, const std::string& at,
                   const struct stat& st) {
    Input input = Describe(path, at);
    // The extension is tested first, so a pipe called "x.jpg" is listed with a problem while one
    // with an unlisted extension is left out.
    if (!formats::IsListedExtension(input.ext)) return;
    if (!S_ISREG(st.st_mode)) input.problem = "not a regular file";
    out.push_back(std::move(input));
  };
  WalkFolder(dir, rel, visit);
}

}  // namespace

std::vector<Input> FindInputs(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  std::set<std::pair<dev_t, ino_t>> visited;
  for (const std::string& given : paths) {
    const std::string path = AbsolutePath(given);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      Input input = Describe(path, "");
      input.problem = Error::FromErrno("stat", errno).text();
      inputs.push_back(std::move(input));
    } else if (S_ISDIR(st.st_mode)) {
      // For "/home/me/trip" the place starts as "trip", so files in its subfolder "a" get
      // "trip/a". The root folder "/" has no last name and starts as "".
      std::string name = path.substr(path.rfind('/') + 1);
      AddFolder(path, name.empty() ? "" : name, inputs, visited);
    } else {
      Input input = Describe(path, "");
      if (!S_ISREG(st.st_mode)) {
        input.problem = "not a regular file";
      } else if (!formats::IsListedExtension(input.ext)) {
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
