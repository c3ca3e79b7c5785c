// The command line of brevalo-cli: what a run was asked to do, parsed by
// CLI11. Parsing never converts anything and touches no file.
//
// Thread safety: plain values; ParseOptions may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "backend/config/settings.h"

namespace brevalo::cli {

struct Options {
  std::vector<std::string> paths;     // files and folders, as given
  std::optional<std::string> preset;  // -p: a plan's name
  std::optional<std::string> format;  // -f: a format name or "original"
  std::optional<int> quality;         // -q: 1..100
  std::vector<config::Size> sizes;    // -s: extra resized variants
  std::optional<std::string> out;     // -o: output folder
  bool in_place = false;              // --in-place
  std::optional<std::string> prefix;
  std::optional<std::string> suffix;
  std::optional<int> jobs;               // -j: files converted at once
  std::optional<std::string> vips;       // --vips: the engine's path
  std::optional<std::string> metadata;   // --metadata: none|nolocation|all
  bool keep_dates = false;               // --keep-dates
  bool first_frame = false;              // --first-frame
  std::optional<std::string> originals;  // --originals: trash|backup|replace
  bool lossless = false;                 // --lossless
  bool undo_last = false;                // --undo-last
  std::optional<int64_t> max_bytes;      // --max-size, in bytes
  // --look: a visual target (look/target.h), checked
  std::optional<std::string> look;
  std::optional<std::string> candidates;  // --candidates: with -f best
  bool json = false;
  bool list_presets = false;
  bool dry_run = false;
  bool no_stats = false;

  // Work lists, shards, skipping and watching (work_options.cpp).
  std::vector<std::string> files_from;  // --files-from: "-" is stdin
  bool null_separated = false;          // -0: the lists are NUL-separated
  std::optional<std::string> shard;     // --shard K/N, checked
  bool skip_unchanged = false;
  bool watch = false;   // --watch: the paths are folders to watch
  double settle = 1.0;  // --settle: quiet seconds before a watched file
};

// How parsing ended without a run: the process exits with `status` after
// `text` went to standard output (help, version: status 0) or to standard
// error (usage errors: status 2).
struct Exit {
  int status = 0;
  std::string text;
};

// The output formats of -f, in the order --help lists them, then "original"
// and "best" (the smallest of --candidates).
const std::vector<std::string>& FormatNames();

// "WxH" or "WxH:fill|fit|smart" (W or H may be 0, not both); nullopt when
// the text is not of that form.
std::optional<config::Size> ParseSize(const std::string& text);

// "SIZE" of --max-size: bytes in decimal, or with a K (1024) or M
// (1048576) suffix, either case ("200K", "1.5M"); nullopt for anything else
// or a size below 1.
std::optional<int64_t> ParseByteSize(const std::string& text);

// Parses argv; `version` is printed by --version.
std::variant<Options, Exit> ParseOptions(int argc, const char* const* argv,
                                         const std::string& version);

}  // namespace brevalo::cli
