#include "backend/libvips/process.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>

#include <csignal>
#endif

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace brevalo::libvips {

namespace {

std::size_t CoreCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

#ifdef __linux__
// Runs in the child before the program starts. A limited run's program is
// killed when the thread waiting for it ends, which is only when this
// process ends before the limit (quitting while a check runs): a program
// that never answers must not outlive the application.
void DieWithParent(gpointer parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != GPOINTER_TO_INT(parent)) _exit(127);
}
#endif

// Starts program and collects its output until it ends or, with a limit,
// until the limit has passed; a program that outlives the limit is killed.
RunResult RunProcess(const std::string& program,
                     const std::vector<std::string>& args,
                     std::optional<std::chrono::milliseconds> limit) {
  if (program.empty()) return {"", Fail("driver: no tool path is set")};
  std::vector<const char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program.c_str());
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  GSubprocessLauncher* launcher =
      g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
          G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE));
#ifdef __linux__
  if (limit) {
    g_subprocess_launcher_set_child_setup(launcher, DieWithParent,
                                          GINT_TO_POINTER(getpid()), nullptr);
  }
#endif
  GError* error = nullptr;
  GSubprocess* proc =
      g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  if (proc == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return {"", Fail(text)};
  }

  // The limit cancels the collection from a timer thread; the collection
  // then fails as cancelled and the program is killed below.
  GCancellable* cancel = g_cancellable_new();
  std::optional<std::jthread> timer;
  if (limit) {
    timer.emplace([cancel, limit = *limit](std::stop_token stop) {
      std::mutex mu;
      std::condition_variable_any woken;
      std::unique_lock lock(mu);
      woken.wait_for(lock, stop, limit, [] { return false; });
      if (!stop.stop_requested()) g_cancellable_cancel(cancel);
    });
  }

  GBytes* out = nullptr;
  RunResult result;
  const bool collected =
      g_subprocess_communicate(proc, nullptr, cancel, &out, nullptr, &error);
  timer.reset();  // stops and joins the timer
  if (!collected) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      result.status = Fail(fmt::format("driver: {} gave no answer within {} ms",
                                       program, limit->count()));
    } else {
      result.status = Fail(error->message);
    }
    g_error_free(error);
    g_subprocess_force_exit(proc);
    g_subprocess_wait(proc, nullptr, nullptr);
  } else if (!g_subprocess_get_if_exited(proc)) {
    result.status =
        Fail(fmt::format("signal {}", g_subprocess_get_term_sig(proc)));
  } else if (int code = g_subprocess_get_exit_status(proc); code != 0) {
    result.status = Fail(fmt::format("exit status {}", code));
  }
  if (out != nullptr) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(out, &size));
    if (data != nullptr) result.output.assign(data, size);
    g_bytes_unref(out);
  }
  g_object_unref(proc);
  g_object_unref(cancel);
  return result;
}

}  // namespace

RunResult GioProcessRunner::Run(const std::string& program,
                                const std::vector<std::string>& args) {
  return RunProcess(program, args, std::nullopt);
}

RunResult GioProcessRunner::RunWithin(const std::string& program,
                                      const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit) {
  return RunProcess(program, args, limit);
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
  return runner_->Run(program, args);
}

}  // namespace brevalo::libvips
