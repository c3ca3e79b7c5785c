// Which sources are animations, and which outputs keep them.
#pragma once

#include <string_view>

#include "backend/formats/registry.h"

namespace brevalo::image {

// The animation codec of the format the bytes are (formats::ByContent)
// when they hold an animation, else null.
const formats::AnimationCodec* AnimationOf(std::string_view bytes);

// The built-in animation writer of target `ext`, or null (a format whose
// outputs hold one frame, or one the built-in route does not write).
const formats::AnimationCodec* AnimationWriter(std::string_view ext);

// Engine route: whether the tool's output of these source bytes in format
// `ext` holds only the first of several frames. The tool reads every frame
// for the formats it writes from all pages (GIF and WebP), the first for
// the others.
bool EngineWritesFirstFrameOnly(std::string_view bytes, std::string_view ext);

}  // namespace brevalo::image
