// The note a row and the command line show when an output cannot hold the
// metadata the settings keep.
#pragma once

#include <string>

#include "backend/codecs/meta/metadata.h"
#include "backend/formats/registry.h"

namespace brevalo::image {

// The kinds of metadata `kept` holds that an output of `target` cannot:
// "GIF holds none", "PNG holds no IPTC"; "" when nothing is lost.
std::string NotKept(const formats::Format* target,
                    const basic::meta::Blocks& kept);

}  // namespace brevalo::image
