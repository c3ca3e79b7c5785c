// Small copies of pictures for the pages' file lists, and a cache of them.
//
// MakeThumbnail decodes a JPEG, PNG, WebP, HEIF (AVIF included), JPEG XL or
// TIFF source with the built-in codecs, scales it down to the given width
// (never up; the height follows the aspect ratio) and encodes it: a JPEG, PNG
// or WebP in the source's own format, the others as WebP.
//
// MakeViewableCopy is the full-size counterpart for the sources that web
// views cannot show themselves (NeedsViewableCopy): HEIF other than AVIF,
// JPEG XL and TIFF.
//
// ThumbnailCache keeps the most recently used thumbnails, keyed by path,
// file size, modification time and width, so that a changed file is never
// answered from an older copy. Thread safe: one lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/error.h"

namespace brevalo::fileloader {

// Widths a request may ask for; others get the original bytes.
constexpr int kMinThumbnailWidth = 1;
constexpr int kMaxThumbnailWidth = 1024;

// The reduced picture, or a failure for a type the built-in codecs do not
// read or a source that does not decode.
Result<std::string> MakeThumbnail(std::string_view source, int width);

// Whether source (its first bytes suffice) is a HEIF that is no AVIF, a
// JPEG XL or a TIFF: pictures a web view cannot show.
bool NeedsViewableCopy(std::string_view source);

// The whole picture decoded and encoded again: JPEG at quality 90, or PNG
// when it has an alpha channel. Fails when the source does not decode.
Result<std::string> MakeViewableCopy(std::string_view source);

struct ThumbnailKey {
  std::string path;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  int width = 0;
  friend bool operator==(const ThumbnailKey&, const ThumbnailKey&) = default;
};

class ThumbnailCache {
 public:
  explicit ThumbnailCache(size_t capacity) : capacity_(capacity) {}

  std::optional<std::string> Find(const ThumbnailKey& key);
  // Stores a thumbnail, dropping the least recently used one when full.
  void Store(const ThumbnailKey& key, std::string bytes);

 private:
  struct Hash {
    size_t operator()(const ThumbnailKey& key) const;
  };
  using Entry = std::pair<ThumbnailKey, std::string>;

  const size_t capacity_;
  std::mutex mu_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<ThumbnailKey, std::list<Entry>::iterator, Hash> index_;
};

}  // namespace brevalo::fileloader
