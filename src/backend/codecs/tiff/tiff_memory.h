// A TIFF file in memory, opened through libtiff's client procedures: read
// from bytes the caller owns, or written into a string that grows (and is
// read back while libtiff writes it).
//
// Thread safety: one handle, and its MemoryFile, on one thread at a time.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace brevalo::basic::tiff {

struct MemoryFile {
  // What reads see when nothing is written: the caller's bytes.
  std::string_view data;
  // Where writes go; null for a file that is only read.
  std::string* written = nullptr;
  uint64_t pos = 0;
};

struct TiffClose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

// Opens `file` in `mode` ("rm" to read, "wm" or "w8m" to write; "m": no
// memory mapping, every access goes through `file`). libtiff's first
// complaint about the handle lands in `complaint`, which must outlive it;
// warnings are dropped. A `max_single_alloc` above 0 caps each of
// libtiff's allocations. Null when libtiff refuses the file.
TiffPtr OpenMemory(const char* name, const char* mode, MemoryFile& file,
                   std::string& complaint, uint64_t max_single_alloc = 0);

}  // namespace brevalo::basic::tiff
