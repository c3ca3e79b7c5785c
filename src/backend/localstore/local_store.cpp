/*
 * Joins file names onto the configuration folder and leaves the reading and writing to the shared
 * file helpers; NewLocalStore works the folder out from the environment once, when it builds the
 * object.
 */
#include "backend/localstore/local_store.h"

#include <stdlib.h>

#include "backend/common/file.h"
#include "backend/common/path.h"

namespace brevalo::localstore {

namespace {

// An unset variable and an empty one look the same to callers; getenv's null must not reach the
// std::string constructor.
std::string Env(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? "" : value;
}

}  // namespace

std::string ConfigDir() {
#ifdef __APPLE__
  return JoinPath({Env("HOME"), "Library", "Preferences", "Brevalo"});
#else
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory
  // convention asks.
  std::string xdg = Env("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg.front() == '/') return JoinPath({xdg, "Brevalo"});
  return JoinPath({Env("HOME"), ".config", "Brevalo"});
#endif
}

LocalStore LocalStore::NewLocalStore() { return LocalStore(ConfigDir()); }

Result<std::string> LocalStore::Load(const std::string& name) const {
  return ReadFile(JoinPath({ConfDir, name}));
}

Status LocalStore::Store(const std::string& content,
                         const std::string& name) const {
  // The folder is made on each store, so one removed while the program runs is created again.
  if (Status s = MakeDirs(ConfDir, 0777); !s) return s;
  return WriteFileAtomic(JoinPath({ConfDir, name}), content, 0777);
}

}  // namespace brevalo::localstore
