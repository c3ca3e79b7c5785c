// Output naming and the output folder of the settings service.
#include <errno.h>
#include <sys/stat.h>

#include "backend/common/home.h"
#include "backend/common/path.h"
#include "backend/config/config.h"

namespace brevalo::config {

// The label goes between name and suffix, so Prefix "a_", name "cat", label "2x", Suffix "_b" and
// ext "png" give "a_cat-2x_b.png"; ext is passed without its dot.
std::string DestFor(const App& record, const std::string& rel_dir,
                    const std::string& name, const std::string& ext,
                    const std::string& label, const std::string& source) {
  // Overwriting keeps the output in the source's folder, and then both OutDir and rel_dir are
  // ignored.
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
  return DestFor(*Settings(), rel_dir, name, ext, label, source);
}

// Reports a failure through ctx() and still returns it, so the caller must check the result too;
// DefaultOutDir itself reports nothing.
Result<std::string> Config::GetDefaultOutDir() {
  Result<std::string> dir = DefaultOutDir();
  if (!dir) ctx().Error(dir.error().text());
  return dir;
}

Result<std::string> Config::DefaultOutDir() {
  Result<std::string> home = UserHomeDir();
  if (!home) {
    return Fail(home.error().Wrap("failed to get user directory"));
  }
  std::string dir = JoinPath({*home, "Brevalo"});
  struct stat st;
  // errno is read only after stat has failed, as it says nothing about a call that succeeded.
  // mkdir makes a single level, so the home folder must already exist, and the process umask
  // narrows 0777.
  if (stat(dir.c_str(), &st) != 0 && errno == ENOENT) {
    if (mkdir(dir.c_str(), 0777) != 0) {
      return Fail(Error::FromErrno("mkdir " + dir, errno)
                      .Wrap("failed to create default output directory"));
    }
  }
  return dir;
}

void Config::OpenOutputDir() { ctx().OpenURL(Settings()->OutDir); }

}  // namespace brevalo::config
