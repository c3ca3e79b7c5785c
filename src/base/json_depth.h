// The deepest nesting of JSON lists and objects that is read from outside
// (settings files, page messages). Deeper texts are refused: copying,
// comparing and writing a parsed value recurse once per level, and no record
// of ours nests this deep.
#pragma once

namespace brevalo::json {

inline constexpr int kMaxDepth = 256;

}  // namespace brevalo::json
