// The description the pages are built with, as JSON text: the format
// registry's rows ("formats", with whether lossless mode makes a format's
// built-in outputs lossless: "losslessMode"), the rows of the settings' own
// fields that the default plan sets ("settings": key, type, default, range
// [min, max, step] or choices) and, by settings key, the rows of every save
// option record ("options": the same, and whether it reaches the tool and
// whether the built-in encoder reads it). The pages take every key, type,
// default, range and choice from it and add only labels, controls and their
// order.
//
// Thread safety: a pure function.
#pragma once

#include <string>

namespace brevalo::formats {

// The description, indented, ending in a newline; the same bytes at every
// call.
std::string Describe();

}  // namespace brevalo::formats
