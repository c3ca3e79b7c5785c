#include "backend/fileloader/thumbnail.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "backend/codecs/heif/heif.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/jxl/jxl.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/tiff/tiff.h"
#include "backend/codecs/webp/webp.h"
#include "backend/image/resize.h"

namespace brevalo::fileloader {
namespace {

enum class Kind { kJpeg, kPng, kWebp, kHeif, kJxl, kTiff, kOther };

Kind Sniff(std::string_view b) {
  if (b.starts_with("\xFF\xD8\xFF")) return Kind::kJpeg;
  if (b.starts_with("\x89PNG\r\n\x1A\n")) return Kind::kPng;
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") {
    return Kind::kWebp;
  }
  if (basic::heif::LooksLikeHEIF(b)) return Kind::kHeif;
  if (basic::jxl::LooksLikeJXL(b)) return Kind::kJxl;
  if (basic::tiff::LooksLikeTIFF(b)) return Kind::kTiff;
  return Kind::kOther;
}

constexpr int64_t kQuality = 80;
// The full-size copy is looked at closely, beside the converted output.
constexpr int64_t kCopyQuality = 90;

Result<image::Picture> Decode(Kind kind, std::string_view source) {
  switch (kind) {
    case Kind::kJpeg:
      return basic::jpeg::DecodeJPEG(source);
    case Kind::kPng:
      return basic::png::DecodePNG(source);
    case Kind::kWebp:
      return basic::webp::DecodeWebP(source);
    case Kind::kHeif:
      return basic::heif::DecodeHEIF(source);
    case Kind::kJxl:
      return basic::jxl::DecodeJXL(source);
    case Kind::kTiff:
      return basic::tiff::DecodeTIFF(source);
    case Kind::kOther:
      break;
  }
  return Fail("not a JPEG, PNG, WebP, HEIF, JPEG XL or TIFF picture");
}

}  // namespace

bool NeedsViewableCopy(std::string_view source) {
  const Kind kind = Sniff(source);
  // Both web views show AVIF (a HEIF brand) themselves.
  return (kind == Kind::kHeif && source.substr(8, 4) != "avif" &&
          source.substr(8, 4) != "avis") ||
         kind == Kind::kJxl || kind == Kind::kTiff;
}

Result<std::string> MakeViewableCopy(std::string_view source) {
  Result<image::Picture> decoded = Decode(Sniff(source), source);
  if (!decoded) return std::unexpected(decoded.error());
  if (decoded->layout == image::PixelLayout::kRGBA) {
    return basic::png::EncodePNG(*decoded, 100);
  }
  return basic::jpeg::EncodeJPEG(*decoded, kCopyQuality);
}

Result<std::string> MakeThumbnail(std::string_view source, int width) {
  const Kind kind = Sniff(source);
  Result<image::Picture> decoded = Decode(kind, source);
  if (!decoded) return std::unexpected(decoded.error());
  const image::Picture& source_picture = *decoded;
  image::Picture small;
  if (source_picture.width <= width) {
    small = std::move(*decoded);  // never enlarged
  } else {
    const int height =
        std::max<int>(1, static_cast<int>(int64_t{source_picture.height} *
                                          width / source_picture.width));
    small = image::Resample(source_picture, width, height);
  }
  switch (kind) {
    case Kind::kJpeg:
      return basic::jpeg::EncodeJPEG(small, kQuality);
    case Kind::kPng:
      // No lossy pre-pass: its dither costs bytes on small pictures.
      return basic::png::EncodePNG(small, 100);
    default:
      return basic::webp::EncodeWebp(small, kQuality, false);
  }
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
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

void ThumbnailCache::Store(const ThumbnailKey& key, std::string bytes) {
  if (capacity_ == 0) return;
  std::lock_guard lock(mu_);
  if (auto it = index_.find(key); it != index_.end()) {
    it->second->second = std::move(bytes);
    order_.splice(order_.begin(), order_, it->second);
    return;
  }
  order_.emplace_front(key, std::move(bytes));
  index_.emplace(key, order_.begin());
  if (order_.size() > capacity_) {
    index_.erase(order_.back().first);
    order_.pop_back();
  }
}

}  // namespace brevalo::fileloader
