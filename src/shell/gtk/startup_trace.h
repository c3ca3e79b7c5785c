// Start-up trace for the start-up benchmark (bench/startup). When
// BREVALO_STARTUP_TRACE names a script file, the window prints one line
// "BREVALO_STARTUP <step> <microseconds since the epoch>" on stdout as each
// step of its start is reached (Mark), and the web view injects the script
// into the pages at document start, after the page runtime; every text the
// script posts to the message handler "brevaloTrace" is printed as
// "BREVALO_STARTUP_PAGE <text>". Without the variable nothing is printed or
// injected. A script file that cannot be read prints
// "BREVALO_STARTUP_PAGE error: <cause>" and the trace goes on without it.
//
// Thread safety: Mark may be called from any thread; each line is written
// whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevalo::shell::gtk {

class StartupTrace {
 public:
  // The trace the environment asks for; nullopt when it asks for none.
  static std::optional<StartupTrace> FromEnvironment();

  // Prints the step with the current time of the system clock.
  static void Mark(std::string_view step);
  // Prints a text the page's trace script reported.
  static void Report(std::string_view text);

  // The script to inject ("" when the file could not be read).
  const std::string& script() const { return script_; }

 private:
  std::string script_;
};

// Whether a trace was asked for (BREVALO_STARTUP_TRACE set and not empty).
bool StartupTraceEnabled();

}  // namespace brevalo::shell::gtk
