// What an output file remembers about how it was made, so that a later run
// can tell a finished output of the same source and settings from one that
// is missing, stale or half-written. Every conversion run stamps each output
// it wrote (the window's and the command line's alike); brevalo-cli's
// --skip-unchanged reads the stamps.
//
// The stamp is kept in the extended attribute "user.brevalo.stamp" of the
// output itself: it is set after the output is whole, travels with the file,
// is replaced by one system call, and needs no lock or shared database, so
// any number of processes may write one output tree at once. It records the
// output's own size and modification time too, so an output rewritten (or
// cut short by a killed run) after it was stamped no longer matches. Where
// the file system keeps no extended attributes, the same record goes to a
// hidden file beside the output (".NAME.brevalo-stamp", written to a
// temporary name and renamed), which folder walks leave out.
//
// Thread safety: plain functions touching only the files named; stamps of
// different outputs may be written from any threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "backend/config/settings.h"
#include "base/error.h"

namespace brevalo::image {

// A file's size and modification time (nanoseconds since the epoch).
struct FileId {
  int64_t size = 0;
  int64_t mtime_ns = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The id of the file at `path` (symbolic links followed); nullopt when it
// cannot be read.
std::optional<FileId> IdOf(const std::string& path);

struct Stamp {
  std::string settings;  // SettingsFingerprint of the writing run
  std::string source;    // the source's absolute path
  FileId source_id;      // the source as it was when it was read
  FileId output_id;      // the output as it was when it was stamped
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// A fingerprint (SHA-256, hex) of every setting that shapes an output's
// bytes or name: the record without the presets list, the version and the
// output folder (the output's path already holds that).
std::string SettingsFingerprint(const config::App& settings);

// Stores `stamp` on `output`, with output_id taken from the output now.
Status WriteStamp(const std::string& output, Stamp stamp);

// The stamp of `output`; nullopt when it has none or it cannot be read.
std::optional<Stamp> ReadStamp(const std::string& output);

// The hidden file that holds the stamp where attributes are not kept.
std::string SidecarPath(const std::string& output);

}  // namespace brevalo::image
