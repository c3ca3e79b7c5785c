// Scheduling priority of the threads that convert images.
//
// A run keeps every core busy. In the window, the page that shows the run's
// progress is drawn by another process of the same user on those cores.
// Conversion threads that run below it leave the page a core whenever it has
// something to draw, and lose nothing when nothing else wants the processor.
//
// Thread safety: LowerThreadPriority acts on the calling thread only.
#pragma once

#include "base/error.h"

namespace brevalo::image {

// How much a background thread's nice value rises above the process's.
inline constexpr int kBackgroundNiceStep = 10;

// Gives the calling thread the priority of background work: on Linux its nice
// value rises by kBackgroundNiceStep (at most to 19); on macOS it takes the
// utility quality of service. Processes the thread starts afterwards inherit
// it. Without privileges a thread cannot be raised again, so call this only
// on threads that do nothing but background work. On failure the priority
// is unchanged.
Status LowerThreadPriority();

}  // namespace brevalo::image
