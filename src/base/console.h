// Lines on the standard output stream that a person or a script must find
// whole (the serving address).
//
// Thread safety: may be called from any thread; each write is one call of
// fwrite followed by a flush.
#pragma once

#include <string_view>

namespace brevalo::console {

// Writes `text` and a line break, and flushes.
void WriteLine(std::string_view text);

}  // namespace brevalo::console
