// Paths that are not regular files, the kind a careless or hostile caller
// may pass where a picture is expected: /dev/zero and /dev/urandom (endless),
// a FIFO nobody writes to (blocks), a folder and a socket.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace brevalo::testing {

struct NonRegularFile {
  std::string label;  // "FIFO", "socket", ...
  std::string path;
};

// Makes the FIFO, the folder and the socket inside `dir`.
std::vector<NonRegularFile> MakeNonRegularFiles(const TempDir& dir);

}  // namespace brevalo::testing
