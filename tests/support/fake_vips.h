// A stand-in for the external `vips` tool and its header program: two small
// shell scripts in a fresh folder that record every call (program name and
// arguments, one per line) and answer with scripted texts and exit statuses.
//
//   vips <operation>        prints help(), exits help_status()
//   vips -v                 prints "vips-8.14.1-fake"
//   vips <anything else>    writes "out" to its third argument (the
//                           destination), prints run_output() on standard
//                           error ("@3" standing for that argument), exits
//                           run_status()
//   vipsheader <file> -a    prints header(), exits header_status()
//
// Not thread-safe across processes for the call log: use it from tests that
// run one tool call at a time.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace brevalo::testing {

class FakeVips {
 public:
  FakeVips();

  // Full path of the fake "vips".
  std::string tool() const { return dir_.file("vips"); }
  const TempDir& dir() const { return dir_; }

  void SetHelp(const std::string& text, int status = 0);
  void SetHeader(const std::string& text, int status = 0);
  void SetRunStatus(int status);
  void SetRunOutput(const std::string& text);

  // Every call so far: first element the program's base name ("vips" or
  // "vipsheader"), then its arguments.
  std::vector<std::vector<std::string>> Calls() const;
  // Calls whose program and first argument match.
  std::vector<std::vector<std::string>> Calls(const std::string& program,
                                              const std::string& first) const;
  // How many times "vips <operation>" (a help query) ran.
  size_t HelpQueries(const std::string& operation) const;
  void ClearCalls() const;

 private:
  TempDir dir_;
};

}  // namespace brevalo::testing
