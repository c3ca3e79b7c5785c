/*
 * Prints timestamped start-up lines and loads the page's trace script, both switched by one
 * environment variable. FromEnvironment reads the file once, while Mark checks the variable again
 * at each call and so needs no StartupTrace object.
 */
#include "shell/gtk/startup_trace.h"

#include <fmt/format.h>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace brevalo::shell::gtk {

namespace {

void PrintLine(const std::string& line) {
  // One write per line, so lines from other threads never interleave.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

bool StartupTraceEnabled() {
  const char* value = std::getenv("BREVALO_STARTUP_TRACE");
  return value != nullptr && *value != '\0';
}

std::optional<StartupTrace> StartupTrace::FromEnvironment() {
  if (!StartupTraceEnabled()) return std::nullopt;
  StartupTrace trace;
  gchar* text = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (g_file_get_contents(std::getenv("BREVALO_STARTUP_TRACE"), &text, &size,
                          &error)) {
    trace.script_.assign(text, size);
    g_free(text);
  } else {
    Report(fmt::format("error: {}", error->message));
    g_error_free(error);
  }
  return trace;
}

void StartupTrace::Mark(std::string_view step) {
  if (!StartupTraceEnabled()) return;
  // Wall-clock time, since a steady clock has no fixed epoch to compare with other processes.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  PrintLine(fmt::format(
      "BREVALO_STARTUP {} {}\n", step,
      std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

// Unlike Mark this does not test the variable; FromEnvironment calls it after its own test.
void StartupTrace::Report(std::string_view text) {
  PrintLine(fmt::format("BREVALO_STARTUP_PAGE {}\n", text));
}

}  // namespace brevalo::shell::gtk
