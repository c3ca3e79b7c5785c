/*
 * Installs one shell script under two program names in a temporary folder and steers it through
 * plain files beside it. The setters write texts and statuses that the script reads when it runs,
 * so a change takes effect at the next launch. The script appends its arguments to "calls", which
 * the query methods parse afresh on each request.
 */
#include "support/fake_vips.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

namespace brevalo::testing {

namespace {

// The -v test stands before the one-argument test because "vips -v" has one argument too and would
// otherwise be answered as a help query. A status file not yet written reads as 0.
constexpr const char* kScript = R"sh(#!/bin/sh
d=$(dirname "$0")
me=$(basename "$0")
{ printf '%s\n' "$me" "$@"; echo '--end--'; } >> "$d/calls"
status() { cat "$d/$1" 2>/dev/null || echo 0; }
if [ "$me" = vipsheader ]; then
  cat "$d/header" 2>/dev/null
  exit "$(status header_status)"
fi
if [ "$1" = -v ]; then echo "vips-8.14.1-fake"; exit 0; fi
if [ $# -eq 1 ]; then
  cat "$d/help" 2>/dev/null
  exit "$(status help_status)"
fi
printf 'out' > "$3"
if [ -f "$d/run_output" ]; then sed "s|@3|$3|g" "$d/run_output" >&2; fi
exit "$(status run_status)"
)sh";

}  // namespace

FakeVips::FakeVips() {
  for (const char* name : {"vips", "vipsheader"}) {
    std::string path = dir_.Write(name, kScript);
    chmod(path.c_str(), 0755);
  }
}

void FakeVips::SetHelp(const std::string& text, int status) {
  dir_.Write("help", text);
  dir_.Write("help_status", std::to_string(status));
}

void FakeVips::SetHeader(const std::string& text, int status) {
  dir_.Write("header", text);
  dir_.Write("header_status", std::to_string(status));
}

void FakeVips::SetRunStatus(int status) {
  dir_.Write("run_status", std::to_string(status));
}

void FakeVips::SetRunOutput(const std::string& text) {
  dir_.Write("run_output", text);
}

std::vector<std::vector<std::string>> FakeVips::Calls() const {
  std::istringstream in(TempDir::Read(dir_.file("calls")));
  std::vector<std::vector<std::string>> calls;
  std::vector<std::string> call;
  for (std::string line; std::getline(in, line);) {
    if (line == "--end--") {
      calls.push_back(std::move(call));
      // A moved-from vector has unspecified contents, so it is emptied before the next record.
      call.clear();
    } else {
      call.push_back(line);
    }
  }
  return calls;
}

std::vector<std::vector<std::string>> FakeVips::Calls(
    const std::string& program, const std::string& first) const {
  std::vector<std::vector<std::string>> out;
  for (auto& call : Calls()) {
    if (call.size() >= 2 && call[0] == program && call[1] == first) {
      out.push_back(call);
    }
  }
  return out;
}

size_t FakeVips::HelpQueries(const std::string& operation) const {
  size_t n = 0;
  for (const auto& call : Calls()) {
    // Whole-vector equality leaves out runs with further arguments, such as "vips copy in out".
    if (call == std::vector<std::string>{"vips", operation}) ++n;
  }
  return n;
}

void FakeVips::ClearCalls() const {
  std::error_code ec;
  std::filesystem::remove(dir_.file("calls"), ec);
}

}  // namespace brevalo::testing
