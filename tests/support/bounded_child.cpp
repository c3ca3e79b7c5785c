/*
 * Forks, runs the body in the child under resource limits, and turns the way the child ended into
 * a ChildOutcome in the parent. The child reports through its exit code alone: 0 for a pass, 1
 * when the body returns false, 3 when it throws, 4 when its memory grew too much.
 */
#include "support/bounded_child.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace brevalo::testing {

namespace {

constexpr size_t kMaxGrowth = size_t{64} << 20;

}  // namespace

ChildOutcome RunBounded(const std::function<bool()>& body, size_t memory_bytes,
                        unsigned seconds) {
  pid_t pid = fork();
  if (pid < 0) return {false, std::string("fork: ") + strerror(errno)};
  if (pid == 0) {
    rlimit limit{memory_bytes, memory_bytes};
    setrlimit(RLIMIT_AS, &limit);
    alarm(seconds);
    // ru_maxrss is a high-water mark that never falls, so a baseline taken just before the body
    // leaves only the growth above it to be judged.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    bool passed = false;
    try {
      passed = body();
    } catch (...) {
      // _exit skips the atexit handlers and stdio buffers inherited from the test process, which
      // would otherwise run or be flushed twice.
      _exit(3);
    }
    if (!passed) _exit(1);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is in KiB.
    const long grown = (after.ru_maxrss - before.ru_maxrss) * 1024;
    _exit(grown > static_cast<long>(kMaxGrowth) ? 4 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 4) return {false, "memory grew by more than 64 MiB"};
    return {code == 0, "exit " + std::to_string(code)};
  }
  int sig = WTERMSIG(status);
  return {false, "signal " + std::to_string(sig) +
                     (sig == SIGALRM ? " (timed out)" : "")};
}

}  // namespace brevalo::testing
