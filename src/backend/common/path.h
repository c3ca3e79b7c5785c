// Lexical handling of slash-separated paths. Nothing here touches the file
// system: the functions work on the text alone, so ".." after a symbolic link
// is resolved textually.
//
// Thread safety: pure functions.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace brevalo {

// The shortest path equal to `path` by purely lexical processing:
// repeated "/" become one, "." elements are dropped, an inner ".." removes
// the element before it, ".." at the start of a rooted path is dropped, and
// no trailing "/" is left (except for "/" itself). An empty path gives ".".
std::string CleanPath(std::string_view path);

// The non-empty elements joined with "/" and cleaned; "" when every element
// is empty.
std::string JoinPath(std::initializer_list<std::string_view> elements);

// Everything before the last "/" of `path`, cleaned ("/" stays "/"); "." when
// the path holds no "/".
std::string DirPath(std::string_view path);

// Everything after the last "/" of `path` (the whole path when it holds no
// "/"; "" when it ends in "/").
std::string BaseName(std::string_view path);

}  // namespace brevalo
