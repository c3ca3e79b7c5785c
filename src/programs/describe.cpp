// brevalo-describe: prints what the build takes from the format registry.
//
//   brevalo-describe                     the description the pages are
//                                        built with (frontend/src/formats/
//                                        described.json)
//   brevalo-describe --desktop-entry IN  the desktop entry IN with
//                                        "@MIME_TYPES@" replaced by the
//                                        listed formats' MIME types
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "backend/formats/description.h"
#include "backend/formats/registry.h"

namespace {

int Print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0
                                                                         : 1;
}

int DesktopEntry(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "brevalo-describe: cannot read %s\n", path);
    return 1;
  }
  constexpr std::string_view kMark = "@MIME_TYPES@";
  std::string text = read.str();
  const size_t at = text.find(kMark);
  if (at == std::string::npos) {
    std::fprintf(stderr, "brevalo-describe: %s has no %s\n", path,
                 kMark.data());
    return 1;
  }
  text.replace(at, kMark.size(), brevalo::formats::ListedMimeTypes());
  return Print(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--desktop-entry") {
    return DesktopEntry(argv[2]);
  }
  if (argc != 1) {
    std::fprintf(stderr, "usage: brevalo-describe [--desktop-entry FILE]\n");
    return 2;
  }
  return Print(brevalo::formats::Describe());
}
