// The shared base of the nine save-argument builders of the external tool.
//
// A builder turns the current settings' option record of one format into the
// tool's argument list for the format's save operation. Which options it
// passes depends on the tool: each option row applies only when its name
// occurs in the tool's help text for the save operation (a plain,
// case-sensitive substring test, so "Q" matches any capital Q). The help text
// is asked for once and cached per builder.
//
// Option sequences are data: a table of rows (tool option name, member of the
// option record, value kind), walked in order by AppendOptions.
//
// Ownership: a builder keeps references to the settings service, the shell
// context and the tool gate; all three outlive it (the driver owns builders).
// Thread safety: every method may be called from many threads at once; the
// cached help text is guarded by the builder's own lock, held only to read or
// store it, never while the tool runs.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backend/config/config.h"
#include "backend/libvips/process.h"
#include "base/context.h"

namespace brevalo::imagesave {

// How a row's value becomes arguments.
enum class Kind {
  kNumber,  // "--name" and the integer in decimal, always
  kReal,    // "--name" and the shortest fixed-point form ("32", "0.5")
  kReal6,   // "--name" and fixed-point with six decimals ("1.000000")
  kSwitch,  // "--name" alone, only when true
  kText,    // "--name" and the text, only when not empty
};

template <typename R>
struct OptionRow {
  std::string_view name;  // tool option name, also the help-text marker
  std::variant<int64_t R::*, double R::*, bool R::*, std::string R::*> field;
  Kind kind;
};

template <typename R>
constexpr OptionRow<R> Number(std::string_view name, int64_t R::*field) {
  return {name, field, Kind::kNumber};
}
template <typename R>
constexpr OptionRow<R> Real(std::string_view name, double R::*field) {
  return {name, field, Kind::kReal};
}
template <typename R>
constexpr OptionRow<R> Real6(std::string_view name, double R::*field) {
  return {name, field, Kind::kReal6};
}
template <typename R>
constexpr OptionRow<R> Switch(std::string_view name, bool R::*field) {
  return {name, field, Kind::kSwitch};
}
template <typename R>
constexpr OptionRow<R> Text(std::string_view name, std::string R::*field) {
  return {name, field, Kind::kText};
}

// Number forms of the value kinds.
std::string FormatNumber(int64_t value);
std::string FormatReal(double value);   // shortest round-trip, no exponent
std::string FormatReal6(double value);  // exactly six decimals

// Appends "--name" [value] for the row's value when the row applies.
void AppendOption(std::string_view name, Kind kind, const void* value,
                  std::string_view help, std::vector<std::string>& args);

// Appends every applying row of table, in order, reading values from record.
template <typename R>
void AppendOptions(std::span<const OptionRow<R>> table, const R& record,
                   std::string_view help, std::vector<std::string>& args) {
  for (const OptionRow<R>& row : table) {
    const void* value = std::visit(
        [&](auto member) -> const void* { return &(record.*member); },
        row.field);
    AppendOption(row.name, row.kind, value, help, args);
  }
}

// What a builder shares with the driver. All three outlive the builder.
struct Env {
  config::Config& config;
  shell::ShellContext& ctx;
  libvips::ToolGate& tool;
};

// The fixed texts of one builder.
struct BuilderNames {
  std::string_view operation;         // save operation, e.g. "jpegsave"
  std::string_view start_log;         // logged when a list is built
  std::string_view help_failure_log;  // logged when the help query fails
};

// The tool's load option that asks for every page (frame) of a source.
inline constexpr std::string_view kAllPages = "[n=-1]";

class Builder {
 public:
  Builder(BuilderNames names, Env env) : names_(names), env_(env) {}
  virtual ~Builder() = default;
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The tool's argument list (without the program) that saves source at
  // destination in this builder's format, from the option record and the
  // tool of `settings` (the record of the file being converted).
  virtual std::vector<std::string> Arguments(
      const config::App& settings, const std::string& source,
      const std::string& destination) = 0;

  const BuilderNames& names() const { return names_; }

  // How the settings' metadata choice reaches the tool for an output of
  // `target` (an extension). "none" changes nothing: the save keeps what
  // the format's record asks for, as without the setting. "all", and
  // "nolocation" for a jpg, png or webp target, keep everything ("--keep
  // all" where the help offers keep; an older tool keeps everything unless
  // told to strip), and for "nolocation" the program then removes the
  // location fields itself (`remove_location`). "nolocation" for any other
  // target keeps only the profile ("--keep icc"), or strips where the help
  // offers no keep.
  struct MetadataArgs {
    std::vector<std::string> options;  // appended to a save's arguments
    std::string suffix;                // the same, for an output file name
    bool remove_location = false;      // the output's locations to remove
  };
  MetadataArgs Metadata(const config::App& settings, std::string_view target);
  // `args` with the record's own "--keep" replaced by `metadata`'s options.
  static void ApplyMetadata(const MetadataArgs& metadata,
                            std::vector<std::string>& args);

 protected:
  // The cached help text of the save operation; runs "<tool> <operation>"
  // when nothing is cached. A failed query (or an empty tool path) logs,
  // caches nothing and gives "".
  std::string HelpText(const std::string& tool);

  // The header probe: runs "<tool>header <source> -a"; true when the output
  // names pages ("n-pages", but not "n-pages: 0"). A failed run gives false.
  bool HasPages(const std::string& tool, const std::string& source);

  // Logs the start text and fetches the help text: the first two steps of
  // every argument list.
  std::string Begin(const std::string& tool);

  // Operation, source argument and destination, then the applying rows.
  template <typename R>
  std::vector<std::string> Compose(std::string_view help,
                                   std::string source_arg,
                                   const std::string& destination,
                                   std::span<const OptionRow<R>> table,
                                   const R& record) const {
    std::vector<std::string> args{std::string(names_.operation),
                                  std::move(source_arg), destination};
    AppendOptions(table, record, help, args);
    return args;
  }

  // The tool path of the current settings (for the help queries asked
  // outside a conversion).
  std::string CurrentTool() const {
    return env_.config.Settings()->LibvipsCmdPath;
  }

  const BuilderNames names_;
  const Env env_;

 private:
  std::string Cached();

  std::mutex mu_;
  std::string optional_content_;  // guarded by mu_; "" = not obtained yet
};

}  // namespace brevalo::imagesave
