#include "backend/libvips/staged_output.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>

#include "backend/common/file.h"

namespace brevalo::libvips {

namespace {

std::string TakeGString(gchar* text) {
  std::string s = text;
  g_free(text);
  return s;
}

}  // namespace

Result<StagedOutput> StagedOutput::Create(const std::string& destination) {
  std::string dir = TakeGString(g_path_get_dirname(destination.c_str()));
  std::string name = TakeGString(g_path_get_basename(destination.c_str()));
  std::string tmpl =
      dir + "/" + std::string(kStagedOutputPrefix) + "XXXXXX-" + name;
  // g_mkstemp_full replaces the last "XXXXXX": ours, or one inside the
  // name. Either way the path is unique, stays in `dir` and keeps the
  // extension the tool reads the format from; tmpl holds the path made.
  int fd = g_mkstemp_full(tmpl.data(), O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Fail(Error::FromErrno("cannot create output in " + dir, errno));
  }
  close(fd);
  return StagedOutput(std::move(tmpl), destination);
}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : path_(std::move(other.path_)),
      destination_(std::move(other.destination_)) {
  other.path_.clear();
}

StagedOutput::~StagedOutput() {
  if (!path_.empty()) g_unlink(path_.c_str());
}

Status StagedOutput::Commit() {
  if (g_rename(path_.c_str(), destination_.c_str()) != 0) {
    int err = errno;
    g_unlink(path_.c_str());
    path_.clear();
    return Fail(Error::FromErrno("cannot move output to " + destination_, err));
  }
  path_.clear();
  return {};
}

}  // namespace brevalo::libvips
