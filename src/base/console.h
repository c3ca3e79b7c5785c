// Lines on the standard output stream shared by both sides: a few start-up
// messages are written without a line break (WriteOpen), and a line that a
// person or a script must find whole (WriteLine) never runs on from them.
//
// Thread safety: both functions may be called from any thread; each write is
// one call of fwrite followed by a flush.
#pragma once

#include <string_view>

namespace brevalo::console {

// Writes `text` as it is, no line break, and flushes.
void WriteOpen(std::string_view text);

// Writes `text` and a line break on a line of its own: a line break first
// when the last write left a line open.
void WriteLine(std::string_view text);

}  // namespace brevalo::console
