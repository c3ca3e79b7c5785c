#include "backend/libvips/process.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <thread>

namespace brevalo::libvips {

namespace {

std::size_t CoreCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace

RunResult GioProcessRunner::Run(const std::string& program,
                                const std::vector<std::string>& args) {
  if (program.empty()) return {"", Fail("driver: no tool path is set")};
  std::vector<const char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program.c_str());
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  GError* error = nullptr;
  GSubprocess* proc = g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    G_SUBPROCESS_FLAGS_STDERR_MERGE),
      &error);
  if (proc == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    return {"", Fail(text)};
  }

  GBytes* out = nullptr;
  RunResult result;
  if (!g_subprocess_communicate(proc, nullptr, nullptr, &out, nullptr,
                                &error)) {
    result.status = Fail(error->message);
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
  return result;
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
