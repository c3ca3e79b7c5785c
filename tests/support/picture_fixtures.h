// Small pictures and byte-level helpers for the codec and resize tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/picture/picture.h"

namespace brevalo::testing {

// A width x height picture whose every pixel is the given sample values
// (as many as the layout has channels).
image::Picture Solid(int width, int height, image::PixelLayout layout,
                     std::initializer_list<uint8_t> pixel);

// A smooth colour gradient (no alpha: kGray or kRGB; kRGBA: alpha varies).
image::Picture Gradient(int width, int height, image::PixelLayout layout);

// A picture with detail everywhere, as a photograph has: saturated red and
// blue stripes over the gradient, with noise from a fixed seed (kRGBA: alpha
// varies as well). Encoders' settings show in its bytes where a smooth
// gradient may come out the same.
image::Picture Busy(int width, int height, image::PixelLayout layout);

// A photograph as the look's search sees one (kRGB): smooth colour with
// fine grain in its brightness and a few hard edges.
image::Picture GrainyPhoto(int width, int height);

// A flat screenshot (kRGB): a dark title bar, a light side panel and lines
// of black "text" on white.
image::Picture Screenshot(int width, int height);

// A minimal well-formed ICC profile (display class, XYZ connection space, one
// white-point tag) for "RGB " or "GRAY"; marker lands in a reserved header
// byte so that two profiles can be told apart. size pads it with extra tag
// data up to that many bytes.
std::string MakeIccProfile(std::string_view colour_space, uint8_t marker = 1,
                           size_t size = 0);

// Mean absolute difference of two pictures of the same size and layout.
double MeanAbsDiff(const image::Picture& a, const image::Picture& b);

// Big-endian helpers for patching file headers.
void PutBigEndian16(std::string* bytes, size_t at, uint16_t value);
void PutBigEndian32(std::string* bytes, size_t at, uint32_t value);

}  // namespace brevalo::testing
