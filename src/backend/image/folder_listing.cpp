/*
 * Walks a folder tree depth first, collects the paths whose extension is in a fixed table, then
 * sorts and trims them. One Walk object serves one call: its recursion shares the set of entered
 * folders and the result list, which is moved out at the end.
 */
#include "backend/image/folder_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace brevalo::image {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 15> kImageTypes = {
    "webp", "jpg", "jpeg", "png",  "gif", "tiff", "heif", "avif",
    "jp2",  "svg", "bmp",  "heic", "hif", "jxl",  "tif"};

bool IsImageName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  // tolower is undefined for negative values, so each byte passes as unsigned char; "JPG" becomes
  // "jpg" to match the lower-case table.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  return std::ranges::find(kImageTypes, ext) != kImageTypes.end();
}

class Walk {
 public:
  void Folder(const fs::path& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // emplace reports false for a pair already in the set, which ends the recursion here.
    if (!entered_.emplace(st.st_dev, st.st_ino).second) return;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;  // unreadable: skipped
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return;
      const std::string name = it->path().filename().string();
      if (name.starts_with(".")) continue;
      // Kept apart from ec, so a dangling link does not end the loop over its siblings.
      std::error_code kind_ec;
      // is_directory / is_regular_file follow symbolic links.
      if (it->is_directory(kind_ec)) {
        Folder(it->path());
      } else if (it->is_regular_file(kind_ec) && IsImageName(name)) {
        files_.push_back(it->path().string());
      }
    }
  }

  std::vector<std::string> Take() { return std::move(files_); }

 private:
  std::set<std::pair<dev_t, ino_t>> entered_;
  std::vector<std::string> files_;
};

}  // namespace

FolderListing ListImageFiles(const std::string& folder, size_t limit) {
  Walk walk;
  walk.Folder(fs::path(folder));
  FolderListing listing;
  listing.files = walk.Take();
  listing.total = listing.files.size();
  // Sorting must precede the cut, or directory order would decide which files survive.
  std::ranges::sort(listing.files);
  if (listing.files.size() > limit) listing.files.resize(limit);
  return listing;
}

}  // namespace brevalo::image
