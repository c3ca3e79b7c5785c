// The image files a run converts, found from the paths on the command line:
// files as given, folders walked recursively (hidden entries skipped,
// symbolic links followed, each folder entered once so that link loops
// end), keeping only the accepted image extensions inside folders.
//
// Thread safety: FindInputs touches only the file system; call it from any
// thread.
#pragma once

#include <string>
#include <vector>

namespace brevalo::cli {

struct Input {
  std::string path;     // absolute, cleaned
  std::string name;     // base name without folder and extension
  std::string ext;      // extension without the dot, lower case
  std::string rel_dir;  // folder below the given folder's parent ("" for a
                        // file given by itself)
  std::string problem;  // why it cannot be converted ("" when it can)
};

// The extensions taken in (lower case), and those that the built-in route
// reads (JPEG, PNG, WebP, HEIF/HEIC, AVIF, JPEG XL).
bool IsAcceptedExtension(const std::string& ext);
bool IsBuiltInExtension(const std::string& ext);

// Every input in command-line order, each folder's entries by name. A path
// that is missing, not a regular file, or a folder that cannot be read
// becomes an Input with its problem set; a folder's files of other
// extensions are left out.
std::vector<Input> FindInputs(const std::vector<std::string>& paths);

}  // namespace brevalo::cli
