// The driver's nine argument builders, created together in a fixed order and
// looked up by image type.
//
// Ownership: owned by the driver; every builder keeps the references of the
// Env it was given. Thread safety: as the builders.
#pragma once

#include "backend/libvips/image_type.h"
#include "backend/libvips/imagesave/imagesave.h"

namespace brevalo::libvips {

class Builders {
 public:
  explicit Builders(imagesave::Env env)
      : gif(env),
        jpg(env),
        png(env),
        webp(env),
        jxl(env),
        jp2k(env),
        heif(env),
        avif(env),
        tiff(env) {}

  // The builder that writes type, or null for types without one.
  imagesave::Builder* For(ImageType type);

  imagesave::Gif gif;
  imagesave::Jpg jpg;
  imagesave::Png png;
  imagesave::Webp webp;
  imagesave::Jxl jxl;
  imagesave::Jp2k jp2k;
  imagesave::Heif heif;
  imagesave::Avif avif;
  imagesave::Tiff tiff;
};

}  // namespace brevalo::libvips
