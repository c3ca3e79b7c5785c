#include "backend/engine/process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>
#include <utility>

extern char** environ;

namespace brevalo::libvips {

namespace {

std::size_t CoreCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::string ErrnoText(int err) { return Error::FromErrno("", err).text(); }

// The text a program that cannot be started fails with.
std::unexpected<Error> StartFailure(const std::string& program, int err) {
  return Fail(fmt::format("Failed to execute child process \u201c{}\u201d ({})",
                          program, ErrnoText(err)));
}

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A pipe whose two ends are closed on exec (so that a program started by
// another thread at the same moment never holds our write end open).
bool MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  return true;
}

// The program's full path: as given when it holds a "/", otherwise looked up
// on PATH as the shell would; "" when PATH has no such program.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  gchar* found = g_find_program_in_path(program.c_str());
  if (found == nullptr) return "";
  std::string path = found;
  g_free(found);
  return path;
}

// Every signal a child may have its disposition reset for.
sigset_t ResettableSignals() {
  sigset_t set;
  sigfillset(&set);
  sigdelset(&set, SIGKILL);
  sigdelset(&set, SIGSTOP);
  return set;
}

// Starts path with argv, its standard input on /dev/null and both output
// streams on out_write. Returns the process id or a start failure.
Result<pid_t> SpawnPlain(const std::string& program, const std::string& path,
                         char* const* argv, const Fd& out_write) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 2);
#ifdef __linux__
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults = ResettableSignals();
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return StartFailure(program, err);
  return pid;
}

#ifdef __linux__
// Starts path like SpawnPlain, in a child that gets SIGKILL when the thread
// that started it ends: a timed run's program must not outlive the
// application when it quits before the limit. posix_spawn has no such step,
// so this forks; the child runs only async-signal-safe calls.
Result<pid_t> SpawnTiedToParent(const std::string& program,
                                const std::string& path, char* const* argv,
                                const Fd& out_write) {
  Fd status_read, status_write;  // carries exec's errno, closed by exec
  if (!MakePipe(status_read, status_write)) {
    return StartFailure(program, errno);
  }
  const pid_t parent = getpid();
  const int out_fd = out_write.get();
  const int status_fd = status_write.get();
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);  // no handler runs in the child
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(out_fd, 2) < 0) {
      int err = errno;
      (void)!write(status_fd, &err, sizeof err);
      _exit(127);
    }
    // Everything above 2 but the status pipe goes; that closes on exec.
    if (status_fd > 3) close_range(3, status_fd - 1, 0);
    close_range(status_fd + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(path.c_str(), argv);
    int err = errno;
    (void)!write(status_fd, &err, sizeof err);
    _exit(127);
  }
  const int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    return Fail(fmt::format("Failed to fork ({})", ErrnoText(fork_errno)));
  }
  status_write.Reset();
  int exec_errno = 0;
  ssize_t got;
  do {
    got = read(status_read.get(), &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    int ignored;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return StartFailure(program, exec_errno);
  }
  return pid;
}
#endif

// Waits for exactly pid and returns its wait status.
Result<int> Reap(const std::string& program, pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    return Fail(
        fmt::format("driver: waiting for {}: {}", program, ErrnoText(errno)));
  }
  return status;
}

// Reads what is in the pipe now; false once its write end is closed.
bool Drain(int fd, std::string& out) {
  std::array<char, 65536> buffer;
  // A bound on one drain, so that a writer faster than us cannot keep this
  // loop from returning to the limits.
  for (int i = 0; i < 256; ++i) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

// Tells a waiting poll that a stop was requested.
class StopSignal {
 public:
#ifdef __linux__
  StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  void Raise() const {
    uint64_t one = 1;
    (void)!write(fd_.get(), &one, sizeof one);
  }
  int fd() const { return fd_.get(); }

 private:
  Fd fd_;
#else
  StopSignal() {
    if (MakePipe(read_, write_)) fcntl(write_.get(), F_SETFL, O_NONBLOCK);
  }
  void Raise() const { (void)!write(write_.get(), "x", 1); }
  int fd() const { return read_.get(); }

 private:
  Fd read_, write_;
#endif
};

RunResult Collect(const std::string& program, pid_t pid, Fd out_read,
                  const RunLimits& limits) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  const std::optional<Clock::time_point> deadline =
      limits.time ? std::optional(started + *limits.time) : std::nullopt;
  fcntl(out_read.get(), F_SETFL, O_NONBLOCK);

  std::optional<StopSignal> stop_signal;
  std::optional<std::stop_callback<std::function<void()>>> on_stop;
  if (limits.stop.stop_possible()) {
    stop_signal.emplace();
    on_stop.emplace(limits.stop,
                    std::function<void()>([&] { stop_signal->Raise(); }));
  }

  Fd exit_fd;  // readable once the process has ended
#ifdef __linux__
  // glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, so the call is made
  // directly; a kernel without pidfds (before 5.3) falls back to polling.
  exit_fd = Fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
#endif

  RunResult result;
  std::optional<int> wait_status;  // set once reaped without the pidfd
  bool out_open = true;
  enum class End { kExited, kTimedOut, kStopped } end = End::kExited;
  for (;;) {
    if (limits.stop.stop_requested()) {
      end = End::kStopped;
      break;
    }
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                               Clock::now());
      if (left.count() <= 0) {
        end = End::kTimedOut;
        break;
      }
      timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
    }
    if (!exit_fd) {
      // No pidfd: look for the process's end every few milliseconds.
      int status = 0;
      pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) {
        wait_status = status;
        if (out_open) Drain(out_read.get(), result.output);
        break;
      }
      timeout = timeout < 0 ? 20 : std::min(timeout, 20);
    }

    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    int out_slot = -1, exit_slot = -1;
    if (out_open) {
      out_slot = static_cast<int>(count);
      fds[count++] = {out_read.get(), POLLIN, 0};
    }
    if (exit_fd) {
      exit_slot = static_cast<int>(count);
      fds[count++] = {exit_fd.get(), POLLIN, 0};
    }
    if (stop_signal) fds[count++] = {stop_signal->fd(), POLLIN, 0};
    int ready = poll(fds.data(), count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result.status = Fail(
          fmt::format("driver: waiting for {}: {}", program, ErrnoText(errno)));
      end = End::kStopped;
      break;
    }
    if (out_slot >= 0 && fds[out_slot].revents != 0) {
      out_open = Drain(out_read.get(), result.output);
    }
    if (exit_slot >= 0 && fds[exit_slot].revents != 0) {
      // Whatever it wrote before it ended is in the pipe by now.
      if (out_open) Drain(out_read.get(), result.output);
      break;
    }
  }

  if (end != End::kExited) {
    kill(pid, SIGKILL);
    (void)Reap(program, pid);
    result.output.clear();
    if (result.status) {
      result.status =
          end == End::kTimedOut
              ? Fail(fmt::format("driver: {} gave no answer within {} ms",
                                 program, limits.time->count()))
              : Fail(fmt::format("driver: {} was stopped", program));
    }
    return result;
  }

  int status = 0;
  if (wait_status) {
    status = *wait_status;
  } else if (auto reaped = Reap(program, pid); reaped) {
    status = *reaped;
  } else {
    result.status = Fail(reaped.error());
    return result;
  }
  if (WIFSIGNALED(status)) {
    result.status = Fail(fmt::format("signal {}", WTERMSIG(status)));
  } else if (int code = WEXITSTATUS(status); code != 0) {
    result.status = Fail(fmt::format("exit status {}", code));
  }
  return result;
}

}  // namespace

RunResult SpawnProcessRunner::Run(const std::string& program,
                                  const std::vector<std::string>& args,
                                  const RunLimits& limits) {
  if (program.empty()) return {"", Fail("driver: no tool path is set")};
  if (limits.stop.stop_requested()) {
    return {"", Fail(fmt::format("driver: {} was stopped", program))};
  }
  const std::string path = ResolveProgram(program);
  if (path.empty()) return {"", StartFailure(program, ENOENT)};

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  Fd out_read, out_write;
  if (!MakePipe(out_read, out_write)) {
    return {"", StartFailure(program, errno)};
  }
#ifdef __linux__
  Result<pid_t> pid =
      limits.time ? SpawnTiedToParent(program, path, argv.data(), out_write)
                  : SpawnPlain(program, path, argv.data(), out_write);
#else
  Result<pid_t> pid = SpawnPlain(program, path, argv.data(), out_write);
#endif
  out_write.Reset();  // the child holds its own copy
  if (!pid) return {"", Fail(pid.error())};
  return Collect(program, *pid, std::move(out_read), limits);
}

ToolGate::ToolGate(std::shared_ptr<ProcessRunner> runner, std::size_t slots)
    : runner_(std::move(runner)),
      slots_(slots == 0 ? CoreCount() : slots),
      slots_in_use_(slots_) {}

RunResult ToolGate::Run(const std::string& program,
                        const std::vector<std::string>& args) {
  Slot slot(*this);
  return RunHeld(slot, program, args);
}

RunResult ToolGate::RunHeld(const Slot&, const std::string& program,
                            const std::vector<std::string>& args) {
  return runner_->Run(program, args, {});
}

}  // namespace brevalo::libvips
