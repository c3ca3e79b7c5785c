// The save-argument builder of the external tool: one class, one instance
// per format the engine writes (builders.h makes them from the format
// registry).
//
// A builder turns the current settings' option record of its format into
// the tool's argument list for the format's save operation
// (`Arguments`, each format's Convert...Format). Which options it passes
// depends on the tool: each row of the record (option_rows.h) that names a
// tool option applies only when that name occurs in the tool's help text for
// the save operation (a plain, case-sensitive substring test, so "Q" matches
// any capital Q). The help text (`CheckSaveArgs`, each format's
// Check...SaveArgs) is asked for once and cached per builder.
//
// Ownership: a builder keeps references to the settings service, the shell
// context and the tool gate; all three outlive it (the driver owns builders).
// Thread safety: every method may be called from many threads at once; the
// cached help text is guarded by the builder's own lock, held only to read or
// store it, never while the tool runs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "backend/config/config.h"
#include "backend/config/imagetype/option_rows.h"
#include "backend/engine/process.h"
#include "backend/formats/registry.h"
#include "base/context.h"

namespace brevalo::imagesave {

using imagetype::ToolForm;

// Number forms of the value kinds.
std::string FormatNumber(int64_t value);
std::string FormatReal(double value);   // shortest round-trip, no exponent
std::string FormatReal6(double value);  // exactly six decimals

// Appends "--name" [value] for one value when name occurs in help.
void AppendOption(std::string_view name, ToolForm form, const void* value,
                  std::string_view help, std::vector<std::string>& args);

// Appends every row of R's that names a tool option and applies, in the
// tool's order, reading values from record.
template <typename R>
void AppendOptions(const R& record, std::string_view help,
                   std::vector<std::string>& args) {
  struct Item {
    int place;
    std::string_view name;
    ToolForm form;
    const void* value;
  };
  constexpr size_t kCount =
      std::tuple_size_v<decltype(imagetype::OptionRows<R>::kRows)>;
  std::array<Item, kCount> items{};
  size_t used = 0;
  std::apply(
      [&](const auto&... row) {
        auto one = [&](const auto& r) {
          if (r.tool.form == ToolForm::kNone) return;
          items[used++] = {r.tool.place, r.tool.name, r.tool.form,
                           &(record.*(r.member))};
        };
        (one(row), ...);
      },
      imagetype::OptionRows<R>::kRows);
  std::sort(items.begin(), items.begin() + used,
            [](const Item& a, const Item& b) { return a.place < b.place; });
  for (size_t i = 0; i < used; ++i) {
    AppendOption(items[i].name, items[i].form, items[i].value, help, args);
  }
}

// Appends the options of one format's record within the settings.
using OptionWriter = std::function<void(
    const config::App&, std::string_view help, std::vector<std::string>&)>;

// What a builder shares with the driver. All three outlive the builder.
struct Env {
  config::Config& config;
  shell::ShellContext& ctx;
  libvips::ToolGate& tool;
};

// The tool's load option that asks for every page (frame) of a source.
inline constexpr std::string_view kAllPages = "[n=-1]";

class Builder {
 public:
  Builder(const formats::Format& format, Env env, OptionWriter write)
      : format_(format), env_(env), write_(std::move(write)) {}
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The tool's argument list (without the program) that saves source at
  // destination in this builder's format, from the option record and the
  // tool of `settings` (the record of the file being converted): the save
  // operation, the source (with every page when the format keeps them and
  // the source has pages), the destination, then the applying options.
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination);

  // The cached help text of the save operation, for the current settings'
  // tool.
  std::string CheckSaveArgs() {
    return HelpText(env_.config.Settings()->LibvipsCmdPath);
  }

  // How the settings' metadata choice reaches the tool for an output of
  // `target` (an extension). "none" changes nothing: the save keeps what
  // the format's record asks for, as without the setting. "all", and
  // "nolocation" for a target the program rewrites (the registry's
  // `rewritable`: jpg, png, webp, tiff), keep everything ("--keep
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

  // The header probe (IsAnimatedWebp): runs "<tool>header <source> -a";
  // true when the output names pages ("n-pages", but not "n-pages: 0"). A
  // failed run gives false. Nothing is cached.
  bool HasPages(const std::string& tool, const std::string& source);

  const formats::Format& format() const { return format_; }

 private:
  // The cached help text; runs "<tool> <operation>" when nothing is cached.
  // A failed query (or an empty tool path) logs, caches nothing and gives "".
  std::string HelpText(const std::string& tool);
  std::string Cached();

  const formats::Format& format_;
  const Env env_;
  const OptionWriter write_;
  std::mutex mu_;
  std::string optional_content_;  // guarded by mu_; "" = not obtained yet
};

}  // namespace brevalo::imagesave
