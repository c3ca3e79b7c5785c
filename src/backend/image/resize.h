// Lanczos-3 resampling and the image operations built on it. Every result is
// a new picture in the source's layout (kRGBA stays straight alpha) with the
// source's ICC profile.
#pragma once

#include "backend/common/error.h"
#include "backend/image/picture.h"

namespace brevalo::image {

struct CropRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CropRect&, const CropRect&) = default;
};

// Scales to exactly width x height.
Picture Resample(const Picture& src, int width, int height);
// Scales to cover width x height keeping the aspect ratio, then cuts out the
// centre width x height.
Picture Fill(const Picture& src, int width, int height);
// Scales to fit inside width x height keeping the aspect ratio; a picture that
// already fits is returned unchanged (never enlarged).
Picture Fit(const Picture& src, int width, int height);
// The part of src inside rect (clipped to the picture).
Picture CutOut(const Picture& src, const CropRect& rect);

}  // namespace brevalo::image
