/*
 * Declares the batch and watch options on a CLI11 parser, which stores the parsed values straight
 * into the Options object, so that object must outlive parsing. Combinations that make no sense
 * together are refused by the parser itself. --dry-run must already be declared on the app,
 * because get_option throws when the name is unknown.
 */
#include "cli/work_options.h"

#include "cli/work_list.h"

namespace brevalo::cli {

void AddWorkOptions(CLI::App& app, Options& o) {
  CLI::Option* files_from =
      app.add_option(
             "--files-from", o.files_from,
             "also convert the files and folders named in FILE, one per "
             "line (- reads standard input); repeatable")
          ->type_name("FILE")
          // One list per --files-from, so that paths may follow it.
          ->allow_extra_args(false);
  app.add_flag("-0,--null", o.null_separated,
               "the --files-from lists are separated by NUL bytes");
  CLI::Option* shard =
      app.add_option(
             "--shard", o.shard,
             "take only shard K of N (0 <= K < N): N processes with the "
             "same arguments take every file once")
          ->type_name("K/N")
          ->check(
              [](const std::string& text) -> std::string {
                // CLI11 takes an empty result as valid and other text as the error. o.shard keeps
                // the raw text, and the run later dereferences ParseShard of it untested, relying
                // on this check: "3/4" passes, "4/4" is refused.
                return ParseShard(text)
                           ? ""
                           : "not a shard K/N with 0 <= K < N: " + text;
              },
              "K/N");
  app.add_flag("--skip-unchanged", o.skip_unchanged,
               "skip files whose outputs an earlier run (of this program or "
               "the window) wrote from the same source with the same "
               "settings");
  CLI::Option* watch =
      app.add_flag("--watch", o.watch,
                   "keep running and convert the images that land in the "
                   "given folders")
          ->excludes(files_from)
          ->excludes(shard)
          ->excludes(app.get_option("--dry-run"));
  // Given without --watch, this is a parse error.
  app.add_option("--settle", o.settle,
                 "with --watch: seconds a file must stay unchanged after it "
                 "was written (default 1)")
      ->check(CLI::Range(0.05, 3600.0))
      ->needs(watch);
}

}  // namespace brevalo::cli
