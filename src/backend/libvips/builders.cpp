/*
 * Maps an image type to the member builder that writes it; the pointer stays owned by Builders and
 * is valid only as long as that object.
 */
#include "backend/libvips/builders.h"

namespace brevalo::libvips {

imagesave::Builder* Builders::For(ImageType type) {
  switch (type) {
    case ImageType::kGif:
      return &gif;
    case ImageType::kJpeg:
    case ImageType::kJpg:
      return &jpg;
    case ImageType::kPng:
      return &png;
    case ImageType::kWebp:
      return &webp;
    case ImageType::kTiff:
      return &tiff;
    case ImageType::kAvif:
      return &avif;
    case ImageType::kHeif:
      return &heif;
    case ImageType::kJp2:
      return &jp2k;
    case ImageType::kJxl:
      return &jxl;
    case ImageType::kMagick:
    case ImageType::kPdf:
    case ImageType::kSvg:
    case ImageType::kBmp:
      return nullptr;
  }
  // Reached by numbers outside the enum, such as 0; the listed types have all returned above.
  return nullptr;
}

}  // namespace brevalo::libvips
