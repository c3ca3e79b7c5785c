#include "support/bounded_child.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace brevalo::testing {

ChildOutcome RunBounded(const std::function<bool()>& body, size_t memory_bytes,
                        unsigned seconds) {
  pid_t pid = fork();
  if (pid < 0) return {false, std::string("fork: ") + strerror(errno)};
  if (pid == 0) {
    rlimit limit{memory_bytes, memory_bytes};
    setrlimit(RLIMIT_AS, &limit);
    alarm(seconds);
    bool passed = false;
    try {
      passed = body();
    } catch (...) {
      _exit(3);
    }
    _exit(passed ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return {code == 0, "exit " + std::to_string(code)};
  }
  int sig = WTERMSIG(status);
  return {false, "signal " + std::to_string(sig) +
                     (sig == SIGALRM ? " (timed out)" : "")};
}

}  // namespace brevalo::testing
