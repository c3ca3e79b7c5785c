// The desktop's clipboard (GTK's CLIPBOARD selection) for images: the one it
// holds, in the first image type it offers that the program takes in, and
// putting one there under its own MIME type.
//
// Thread safety: may be called from any thread but the main loop's (the
// work is handed to the main loop and waited for, at most a few seconds);
// needs a display.
#pragma once

#include "base/context.h"
#include "base/error.h"

namespace brevalo::shell::gtk {

// Fails with "the clipboard holds no image" when it offers none of the
// types, or "no display" without one.
Result<ClipboardImage> ReadClipboardImage();
// The image is offered until something else takes the clipboard.
Status WriteClipboardImage(const ClipboardImage& image);

}  // namespace brevalo::shell::gtk
