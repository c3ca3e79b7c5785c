/*
 * Turns the bytes of a picture into a scaled-down or full-size copy for the pages, and remembers
 * finished copies. The format is found from the bytes, not from a file name, and its registry row
 * supplies the decoder and the encoder for small copies. The cache pairs a list in order of use
 * with an index of iterators into it; both change together under one lock.
 */
#include "backend/fileloader/thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "backend/formats/registry.h"
#include "backend/image/resize.h"

namespace brevalo::fileloader {
namespace {

// The full-size copy is looked at closely, beside the converted output.
constexpr int64_t kCopyQuality = 90;

Result<image::Picture> Decode(const formats::Format* format,
                              std::string_view source) {
  // MakeThumbnail relies on this check: once a decode has succeeded, it calls format->thumbnail
  // without testing it again.
  if (format == nullptr || format->codec == nullptr ||
      format->thumbnail == nullptr) {
    return Fail("not a picture the built-in codecs read");
  }
  return format->codec->decode(source);
}

}  // namespace

bool NeedsViewableCopy(std::string_view source) {
  const formats::Format* format = formats::ByContent(source);
  // The jp2 row leaves web_viewable out just as the tiff row does, so JPEG 2000 gets the same
  // answer as TIFF.
  return format != nullptr && !format->web_viewable;
}

Result<std::string> MakeViewableCopy(std::string_view source) {
  Result<image::Picture> decoded = Decode(formats::ByContent(source), source);
  if (!decoded) return std::unexpected(decoded.error());
  if (decoded->layout == image::PixelLayout::kRGBA) {
    return basic::png::EncodeLosslessPNG(*decoded, 1);
  }
  return basic::jpeg::EncodeJPEG(*decoded, kCopyQuality);
}

Result<std::string> MakeThumbnail(std::string_view source, int width) {
  const formats::Format* format = formats::ByContent(source);
  Result<image::Picture> decoded = Decode(format, source);
  if (!decoded) return std::unexpected(decoded.error());
  const image::Picture& source_picture = *decoded;
  image::Picture small;
  if (source_picture.width <= width) {
    small = std::move(*decoded);  // never enlarged
  } else {
    // Multiplied in 64 bits before dividing: 4000x3000 at width 96 gives 3000 * 96 / 4000 = 72.
    // 5000x10 gives 0, raised to 1 so that one row remains.
    const int height =
        std::max<int>(1, static_cast<int>(int64_t{source_picture.height} *
                                          width / source_picture.width));
    small = image::Resample(source_picture, width, height);
  }
  return format->thumbnail(small);
}

size_t ThumbnailCache::Hash::operator()(const ThumbnailKey& key) const {
  size_t h = std::hash<std::string>{}(key.path);
  for (int64_t part : {key.size, key.mtime_ns, int64_t{key.width}}) {
    h = h * 1000003u ^ std::hash<int64_t>{}(part);
  }
  return h;
}

std::optional<std::string> ThumbnailCache::Find(const ThumbnailKey& key) {
  std::lock_guard lock(mu_);
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  // splice moves the node without invalidating iterators, so index_ needs no update.
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

void ThumbnailCache::Store(const ThumbnailKey& key, std::string bytes) {
  if (capacity_ == 0) return;
  std::lock_guard lock(mu_);
  // Two requests can miss the same key and both store it; the second replaces the bytes, so a key
  // has one list entry.
  if (auto it = index_.find(key); it != index_.end()) {
    it->second->second = std::move(bytes);
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  order_.emplace_front(key, std::move(bytes));
  index_.emplace(key, order_.begin());
  if (order_.size() > capacity_) {
    // The index entry goes first, because its key is read from the list entry about to be dropped.
    index_.erase(order_.back().first);
    order_.pop_back();
  }
}

}  // namespace brevalo::fileloader
