/*
 * Creates a FIFO, a folder and a socket in the caller's folder and lists them with two endless
 * devices. The created ones carry picture extensions, so code that looks only at the name takes
 * them for pictures. They last as long as `dir` does.
 */
#include "support/non_regular_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace brevalo::testing {

std::vector<NonRegularFile> MakeNonRegularFiles(const TempDir& dir) {
  const std::string fifo = dir.file("pipe.jpg");
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
  const std::string folder = dir.file("folder.png");
  std::filesystem::create_directory(folder);

  const std::string socket_path = dir.file("socket.webp");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array, and >= keeps one byte for the terminating NUL that the copy below
  // includes.
  if (socket_path.size() >= sizeof address.sun_path)
    throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // bind is what creates the socket file; nothing listens on it.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // The socket's file stays after the descriptor is closed.
  if (fd < 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind");
  close(fd);

  return {{"/dev/zero", "/dev/zero"},
          {"/dev/urandom", "/dev/urandom"},
          {"FIFO", fifo},
          {"folder", folder},
          {"socket", socket_path}};
}

}  // namespace brevalo::testing
