// The relative folder of a file from a dropped folder: where under the
// output folder its outputs go ("Trip/day1" for Trip/day1/a.jpg), written
// with "/" separators. The empty text means none (the output folder itself).
//
// A relative folder must stay inside the output folder: it may not be
// absolute, hold a ".." element, or pass through a symbolic link that exists
// under the output folder. Failures name the folder:
// `relative folder "<rel_dir>" refused: <why>`.
//
// Thread safety: no shared state; folders made at the same time by several
// callers are fine.
#pragma once

#include <string>

#include "base/error.h"

namespace brevalo::image {

// Checks rel_dir against out_dir without changing anything.
Status CheckRelDir(const std::string& rel_dir, const std::string& out_dir);

// Checks rel_dir as CheckRelDir does and creates every missing folder of
// out_dir/rel_dir below out_dir (permission bits 0777 less the file-creation
// mask). The output folder itself must exist. On failure folders already made
// stay.
Status MakeRelDir(const std::string& rel_dir, const std::string& out_dir);

}  // namespace brevalo::image
