// Lanczos-3 resampling and the image operations built on it.
//
// Every result is a new picture in the source's layout (kRGBA stays straight
// alpha; it is resampled premultiplied internally so that transparent pixels
// do not bleed colour) with the source's ICC profile. A width or height below
// 1, an empty source, or a result whose pixel buffer would exceed
// kMaxDecodedBytes gives an empty picture (0x0), which every encoder refuses.
//
// Pure functions of their arguments; safe to call from any thread.
#pragma once

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::image {

struct CropRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CropRect&, const CropRect&) = default;
};

// Scales to exactly width x height.
Picture Resample(const Picture& src, int width, int height);
// Scales to cover width x height keeping the aspect ratio, then cuts out the
// centre width x height (only that part is computed).
Picture Fill(const Picture& src, int width, int height);
// Scales to fit inside width x height keeping the aspect ratio; a picture that
// already fits is returned unchanged (never enlarged).
Picture Fit(const Picture& src, int width, int height);
// The part of src inside rect (clipped to the picture; empty when they do not
// overlap).
Picture CutOut(const Picture& src, const CropRect& rect);

// The interpolation of ResampleWith: the Lanczos-3 filter of the operations
// above, or the bicubic (Catmull-Rom) filter used for analysis copies.
enum class Filter { kLanczos3, kBicubic };

// Resample with a chosen filter.
Picture ResampleWith(const Picture& src, int width, int height, Filter filter);

}  // namespace brevalo::image
