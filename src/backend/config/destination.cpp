// Output naming and the output folder of the settings service.
#include <errno.h>
#include <sys/stat.h>

#include "backend/common/home.h"
#include "backend/common/path.h"
#include "backend/config/config.h"

namespace brevalo::config {

// With OutDir "/out", rel_dir "a", prefix "p_", name "cat", label "2x", suffix "_s" and ext
// "avif", the result is "/out/a/p_cat-2x_s.avif".
std::string DestFor(const App& record, const std::string& rel_dir,
                    const std::string& name, const std::string& ext,
                    const std::string& label, const std::string& source) {
  // Overwrite mode ignores rel_dir. A source without "/" gives the folder ".", which the final
  // join cleans away, leaving a bare file name; an empty OutDir with an empty rel_dir ends the
  // same way.
  std::string folder = record.OverwriteTarget
                           ? DirPath(source)
                           : JoinPath({record.OutDir, rel_dir});
  std::string file = record.Prefix + name;
  if (!label.empty()) file += "-" + label;
  file += record.Suffix + "." + ext;
  return JoinPath({folder, file});
}

std::string Config::GetDest(const std::string& name, const std::string& ext,
                            const std::string& label,
                            const std::string& source) const {
  return GetDestUnder("", name, ext, label, source);
}

std::string Config::GetDestUnder(const std::string& rel_dir,
                                 const std::string& name,
                                 const std::string& ext,
                                 const std::string& label,
                                 const std::string& source) const {
  // One snapshot supplies the folder, prefix and suffix, so a concurrent replacement cannot mix
  // two records in one name.
  return DestFor(*Settings(), rel_dir, name, ext, label, source);
}

Result<std::string> Config::GetDefaultOutDir() { return DefaultOutDir(); }

Result<std::string> Config::DefaultOutDir() {
  Result<std::string> home = UserHomeDir();
  if (!home) {
    PrintOut("failed to get user directory: " + home.error().text());
    return Fail(home.error());
  }
  std::string dir = JoinPath({*home, "Brevalo"});
  struct stat st;
  // Creation is tried only when nothing exists at the path; mkdir makes a single level, so the
  // home folder must already be there.
  if (stat(dir.c_str(), &st) != 0 && errno == ENOENT) {
    if (mkdir(dir.c_str(), 0777) != 0) {
      // The error captures errno before PrintOut, which could overwrite it.
      Error error = Error::FromErrno("mkdir " + dir, errno);
      PrintOut("failed to create default output directory: " + error.text());
      return Fail(error);
    }
  }
  return dir;
}

void Config::OpenOutputDir() { ctx().OpenURL(Settings()->OutDir); }

}  // namespace brevalo::config
