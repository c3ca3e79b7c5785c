// The built-in encoders where the settings ask for more than a quality:
// lossless mode and PNG, whose option record's effort (and, below quality
// 100, its palette settings) the built-in writer follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backend/config/settings.h"
#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo::image {

// The picture encoded as `format` for these settings, or nullopt when the
// format's plain encoder (the registry's, at `quality`) is what they ask
// for. "png" at quality 100 or in lossless mode: every sample kept, at the
// PNG option's effort; "png" below quality 100: a palette at that quality
// with the PNG option's dither, bit depth and effort (never larger than
// the lossless file); "webp" in lossless mode: exact lossless at the WebP
// option's effort.
std::optional<Result<std::string>> EncodeTuned(const Picture& picture,
                                               const config::App& settings,
                                               std::string_view format,
                                               int64_t quality);

}  // namespace brevalo::image
