/*
 * Turns path arguments and work lists into one ordered vector of inputs, then cuts it down to a
 * single shard. GatherInputs drives this: arguments first, then each list through ReadList and
 * FindListedInputs, and the shard filter last. The filter depends only on an input's key and the
 * count, so processes given the same inputs split them without talking to each other.
 */
#include "cli/work_list.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "backend/common/path.h"

namespace brevalo::cli {
namespace {

// from_chars takes no sign or leading space for an unsigned value and reports overflow, and the
// end test rejects trailing text: "+1", "1x" and "" all fail.
bool ParseCount(std::string_view text, uint64_t& value) {
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() &&
         end == text.data() + text.size();
}

uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  // Unsigned, because a sign-extended byte above 127 would change the hash and move files to other
  // shards.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string Shard::Text() const { return fmt::format("{}/{}", index, count); }

std::optional<Shard> ParseShard(std::string_view text) {
  size_t slash = text.find('/');
  Shard shard;
  // The last test also turns down "0/0", so a parsed count is at least 1 and ShardOf can divide by
  // it.
  if (slash == std::string_view::npos ||
      !ParseCount(text.substr(0, slash), shard.index) ||
      !ParseCount(text.substr(slash + 1), shard.count) ||
      shard.index >= shard.count) {
    return std::nullopt;
  }
  return shard;
}

uint64_t ShardOf(const Input& input, uint64_t count) {
  std::string key =
      input.rel_dir.empty() ? input.name : input.rel_dir + "/" + input.name;
  return Fnv1a(key) % count;
}

Result<std::vector<std::string>> ReadList(const std::string& path,
                                          bool null_separated) {
  const bool is_stdin = path == "-";
  std::FILE* file = is_stdin ? stdin : std::fopen(path.c_str(), "rbe");
  const std::string shown = is_stdin ? "standard input" : path;
  if (!file) return Fail(Error::FromErrno("list " + shown, errno));
  std::string text;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
  }
  const bool failed = std::ferror(file);
  // Saved before fclose, which may overwrite errno.
  const int error = errno;
  if (!is_stdin) std::fclose(file);
  if (failed) return Fail(Error::FromErrno("list " + shown, error));

  const char separator = null_separated ? '\0' : '\n';
  std::vector<std::string> entries;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(separator, at);
    // The last entry needs no separator: a, newline, newline, b gives "a" at 0, skips the empty
    // entry at 2 and takes "b" from 3 to the end.
    if (end == std::string::npos) end = text.size();
    if (end > at) entries.emplace_back(text, at, end - at);
    at = end + 1;
  }
  return entries;
}

std::vector<Input> FindListedInputs(const std::vector<std::string>& entries) {
  std::vector<Input> inputs;
  for (const std::string& entry : entries) {
    // One entry per call, so that the inputs found can be given the folder of their own entry.
    std::vector<Input> found = FindInputs({entry});
    std::string folder;
    if (!entry.starts_with("/")) {
      folder = DirPath(CleanPath(entry));
      if (folder == "." || folder == ".." || folder.starts_with("../")) {
        folder.clear();
      }
    }
    for (Input& input : found) {
      if (!folder.empty()) input.rel_dir = JoinPath({folder, input.rel_dir});
      inputs.push_back(std::move(input));
    }
  }
  return inputs;
}

Result<std::vector<Input>> GatherInputs(const Options& options) {
  std::vector<Input> inputs = FindInputs(options.paths);
  for (const std::string& list : options.files_from) {
    auto entries = ReadList(list, options.null_separated);
    if (!entries) return Fail(entries.error());
    std::vector<Input> listed = FindListedInputs(*entries);
    std::ranges::move(listed, std::back_inserter(inputs));
  }
  if (options.shard) {
    // Dereferenced untested: the --shard check in AddWorkOptions has already accepted the text.
    const Shard shard = *ParseShard(*options.shard);
    std::erase_if(inputs, [&](const Input& input) {
      return ShardOf(input, shard.count) != shard.index;
    });
  }
  return inputs;
}

}  // namespace brevalo::cli
