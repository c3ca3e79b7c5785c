// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>

namespace brevalo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path()/name as text.
  std::string file(const std::string& name) const;
  // Writes content to path()/name (creating folders) and returns its path.
  std::string Write(const std::string& name, const std::string& content) const;
  // The whole content of a file, or "" when it cannot be read.
  static std::string Read(const std::string& path);

 private:
  std::filesystem::path path_;
};

}  // namespace brevalo::testing
