/*
 * Turns a Stamp into JSON text and keeps it with an output file, in an extended attribute or,
 * where the file system refuses those, in a sidecar file. WriteStamp and ReadStamp choose between
 * the two places by the same errno test, so a reader looks where the writer stored. WriteStamp
 * must run once the output is finished, because it records the size and time found at that moment.
 */
#include "backend/image/stamp.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "backend/common/path.h"
#include "backend/config/config.h"

namespace brevalo::image {
namespace {

constexpr char kAttribute[] = "user.brevalo.stamp";
constexpr size_t kMaxStamp = 64 * 1024;

std::string Encode(const Stamp& stamp) {
  nlohmann::ordered_json json = {{"settings", stamp.settings},
                                 {"source", stamp.source},
                                 {"sourceSize", stamp.source_id.size},
                                 {"sourceTime", stamp.source_id.mtime_ns},
                                 {"size", stamp.output_id.size},
                                 {"time", stamp.output_id.mtime_ns}};
  return json.dump();
}

// Parsing with exceptions off turns malformed text into a non-object, while a missing key or wrong
// type throws below. Either way the result is nullopt, never a partly filled stamp.
std::optional<Stamp> Decode(std::string_view text) {
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    Stamp stamp;
    stamp.settings = json.at("settings").get<std::string>();
    stamp.source = json.at("source").get<std::string>();
    stamp.source_id = {json.at("sourceSize").get<int64_t>(),
                       json.at("sourceTime").get<int64_t>()};
    stamp.output_id = {json.at("size").get<int64_t>(),
                       json.at("time").get<int64_t>()};
    return stamp;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool NoAttributes(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

Status WriteSidecar(const std::string& output, const std::string& text) {
  const std::string path = SidecarPath(output);
  // The temporary name sits in the sidecar's own directory, so the rename stays within one file
  // system and replaces an older sidecar in one step.
  std::string temp = path + ".XXXXXX";
  int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(Error::FromErrno("stamp " + output, errno));
  bool written =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // Saved at once, since close and unlink may overwrite errno before it is reported.
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    if (written) error = errno;
    unlink(temp.c_str());
    return Fail(Error::FromErrno("stamp " + output, error));
  }
  return {};
}

}  // namespace

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  // Seconds are multiplied as 64-bit: 2 s and 5 ns give 2000000005.
  return FileId{st.st_size, st.st_mtim.tv_sec * int64_t{1'000'000'000} +
                                st.st_mtim.tv_nsec};
}

std::string SettingsFingerprint(const config::App& settings) {
  auto encoded = config::Config::Encode(settings);
  nlohmann::json json =
      nlohmann::json::parse(encoded.value_or("{}"), nullptr, false);
  // Erasing by key throws on anything but an object. The parsed json type keeps its keys sorted,
  // so equal settings dump to the same text and hash.
  if (json.is_object()) {
    json.erase("plans");
    json.erase("version");
    json.erase("outDir");
  }
  const std::string text = json.dump();
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(),
                                             static_cast<gssize>(text.size()));
  std::string fingerprint = sum;
  g_free(sum);
  return fingerprint;
}

std::string SidecarPath(const std::string& output) {
  return JoinPath({DirPath(output), "." + BaseName(output) + ".brevalo-stamp"});
}

Status WriteStamp(const std::string& output, Stamp stamp) {
  std::optional<FileId> id = IdOf(output);
  if (!id) return Fail(Error::FromErrno("stamp " + output, ENOENT));
  // Replaces whatever output_id the caller passed. Setting an attribute leaves the modification
  // time alone, so this id still matches afterwards.
  stamp.output_id = *id;
  const std::string text = Encode(stamp);
  if (setxattr(output.c_str(), kAttribute, text.data(), text.size(), 0) == 0) {
    return {};
  }
  if (!NoAttributes(errno)) {
    return Fail(Error::FromErrno("stamp " + output, errno));
  }
  return WriteSidecar(output, text);
}

// Returns the recorded output_id without comparing it to the file; that check is left to the
// caller. An attribute that exists but does not decode gives nullopt, with no look at the sidecar.
std::optional<Stamp> ReadStamp(const std::string& output) {
  std::string text(kMaxStamp, '\0');
  ssize_t n = getxattr(output.c_str(), kAttribute, text.data(), text.size());
  if (n >= 0) return Decode(std::string_view(text.data(), n));
  if (!NoAttributes(errno)) return std::nullopt;
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(SidecarPath(output).c_str(), &data, &length,
                           nullptr)) {
    return std::nullopt;
  }
  std::optional<Stamp> stamp = Decode(std::string_view(data, length));
  g_free(data);
  return stamp;
}

}  // namespace brevalo::image
