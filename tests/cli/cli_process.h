// Running the built brevalo-cli (or another program) from a test: to the
// end with its output collected, or in the background with its output going
// to files that the test reads while it runs.
#pragma once

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace brevalo::cli_test {

constexpr char kCli[] = BREVALO_BINARY_DIR "/brevalo-cli";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The environment of a run: HOME set to `home`, no other configuration
// folder.
inline std::vector<std::string> Environment(const std::string& home) {
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
  env = g_environ_unsetenv(env, "XDG_CONFIG_HOME");
  std::vector<std::string> list;
  for (gchar** e = env; *e; ++e) list.emplace_back(*e);
  g_strfreev(env);
  return list;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs `program` with `args` in `cwd` to its end.
inline Outcome Spawn(const std::string& home, std::vector<std::string> args,
                     const std::string& cwd = "/",
                     const std::string& program = kCli) {
  args.insert(args.begin(), program);
  std::vector<char*> argv = Pointers(args);
  std::vector<std::string> env_texts = Environment(home);
  std::vector<char*> env = Pointers(env_texts);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait = 0;
  GError* error = nullptr;
  Outcome o;
  if (g_spawn_sync(cwd.c_str(), argv.data(), env.data(), G_SPAWN_DEFAULT,
                   nullptr, nullptr, &out, &err, &wait, &error)) {
    o.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    o.out = out;
    o.err = err;
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  g_free(out);
  g_free(err);
  return o;
}

// A program started in the background with standard input closed and its
// standard output and error going to the given descriptors.
class Background {
 public:
  Background(const std::string& home, std::vector<std::string> args, int out_fd,
             int err_fd, const std::string& program = kCli) {
    args.insert(args.begin(), program);
    std::vector<char*> argv = Pointers(args);
    std::vector<std::string> env_texts = Environment(home);
    std::vector<char*> env = Pointers(env_texts);
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes_and_fds(
            "/", argv.data(), env.data(),
            GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD |
                        G_SPAWN_STDIN_FROM_DEV_NULL),
            nullptr, nullptr, -1, out_fd, err_fd, nullptr, nullptr, 0, &pid_,
            nullptr, nullptr, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      pid_ = 0;
    }
  }
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
  }
  // Waits for the end (at most `limit`, then kills it); the exit status, or
  // -1 when it was killed or did not end by itself.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    if (pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int wait = 0;
    for (;;) {
      pid_t done = waitpid(pid_, &wait, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the program did not end in time";
        kill(pid_, SIGKILL);
        waitpid(pid_, &wait, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    g_spawn_close_pid(pid_);
    pid_ = 0;
    status_ = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return status_;
  }

 private:
  GPid pid_ = 0;
  int status_ = -1;
};

// Polls `condition` until it holds or `limit` passes; whether it held.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
  }
  return lines;
}

}  // namespace brevalo::cli_test
