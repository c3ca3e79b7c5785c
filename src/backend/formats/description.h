// The description of the format registry that the pages are built with and
// checked against: every row's facts the pages share, as JSON text.
//
// Thread safety: a pure function.
#pragma once

#include <string>

namespace brevalo::formats {

// The description, indented, ending in a newline; the same bytes at every
// call.
std::string Describe();

}  // namespace brevalo::formats
