// The description the pages are built with and checked against, as JSON
// text: the format registry's rows ("formats") and, by settings key, the
// rows of every save option record ("options": key, type, default, whether
// it reaches the tool, range [min, max, step] or choices).
//
// Thread safety: a pure function.
#pragma once

#include <string>

namespace brevalo::formats {

// The description, indented, ending in a newline; the same bytes at every
// call.
std::string Describe();

}  // namespace brevalo::formats
