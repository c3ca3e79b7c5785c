// Where a run's files come from beyond the command line, and which of them
// this process takes: work lists (--files-from) and shards (--shard K/N).
//
// A file's shard is a stable hash (64-bit FNV-1a) of the name its outputs
// are made from: its folder below the argument or list entry it came from
// and its base name without the extension. Files whose outputs could land on
// one name (x.png and x.jpg side by side, or two arguments both called x)
// therefore fall into one shard, where the run's naming keeps them apart;
// and the shard never depends on the order in which a folder is listed.
//
// Thread safety: plain functions; ReadList and GatherInputs touch the file
// system (and standard input for "-") only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/inputs.h"
#include "cli/options.h"

namespace brevalo::cli {

struct Shard {
  uint64_t index = 0;        // K
  uint64_t count = 1;        // N
  std::string Text() const;  // "K/N"
};

// "K/N" with decimal K and N and 0 <= K < N; nullopt otherwise.
std::optional<Shard> ParseShard(std::string_view text);

// The shard of `input` among `count` (0 .. count-1).
uint64_t ShardOf(const Input& input, uint64_t count);

// The entries of a list: lines (or NUL-separated names), empty ones left
// out, a line's trailing "\r" kept as part of the name. `path` "-" reads
// standard input. Fails with "list FILE: cause" when it cannot be read.
Result<std::vector<std::string>> ReadList(const std::string& path,
                                          bool null_separated);

// The inputs named by list entries, each taken as a path argument is; a
// relative entry keeps its folder in the output tree (the entry
// "shop/shoes/a.jpg" writes OUT/shop/shoes/a.webp), as a folder argument
// keeps the folders below it. An entry whose cleaned form climbs above the
// working folder ("../x.jpg") is placed as a path argument is.
std::vector<Input> FindListedInputs(const std::vector<std::string>& entries);

// Every input of a run: the path arguments, then each list's entries, then
// only those of the requested shard. Fails when a list cannot be read.
Result<std::vector<Input>> GatherInputs(const Options& options);

}  // namespace brevalo::cli
