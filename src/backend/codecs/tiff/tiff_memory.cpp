/*
 * Lets libtiff work on a file held in memory: its read, write, seek and size callbacks share one
 * MemoryFile, handed over as the client handle. Each of them starts from or moves the position in
 * that struct, so it must stay in place until the TIFF handle is closed. Error text takes a
 * separate path, into the caller's string.
 */
#include "backend/codecs/tiff/tiff_memory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace brevalo::basic::tiff {
namespace {

// The view is taken afresh on each call, because a write may grow the string and move its storage.
std::string_view Bytes(const MemoryFile& file) {
  return file.written ? std::string_view(*file.written) : file.data;
}

tmsize_t Read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  const std::string_view bytes = Bytes(*file);
  // Testing the position first keeps the subtraction below from wrapping. With 10 bytes and the
  // position at 8, a request for 5 returns 2.
  if (size <= 0 || file->pos >= bytes.size()) return 0;
  const uint64_t n =
      std::min<uint64_t>(uint64_t(size), bytes.size() - file->pos);
  std::memcpy(buffer, bytes.data() + file->pos, n);
  file->pos += n;
  return tmsize_t(n);
}

tmsize_t Write(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->written == nullptr || size <= 0) return 0;
  const uint64_t end = file->pos + uint64_t(size);
  // Grows only when the write passes the end, so going back to patch an earlier offset overwrites
  // in place. A gap left by a seek is filled with zeros.
  if (end > file->written->size()) file->written->resize(end);
  std::memcpy(file->written->data() + file->pos, buffer, size_t(size));
  file->pos = end;
  return size;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  // SEEK_SET keeps base 0. A negative offset arrives as a huge unsigned number and still moves
  // back, as the sum wraps: 10 plus the 64-bit form of -4 is 6.
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->pos;
  if (whence == SEEK_END) base = Bytes(*file).size();
  // Offsets are unsigned; a position past the end reads nothing.
  file->pos = base + offset;
  return file->pos;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t handle) {
  return Bytes(*static_cast<MemoryFile*>(handle)).size();
}
// Returning 0 tells libtiff that there is no mapping, so it falls back on Read.
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

int Complain(TIFF*, void* user_data, const char*, const char* format,
             va_list args) {
  auto* text = static_cast<std::string*>(user_data);
  // Keeps the first message, cut to 511 characters; later ones are often just its consequences.
  // Returning 1 stops libtiff from passing the error on to its global handler.
  if (text->empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    *text = buffer;
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const {
    TIFFOpenOptionsFree(options);
  }
};

}  // namespace

TiffPtr OpenMemory(const char* name, const char* mode, MemoryFile& file,
                   std::string& complaint, uint64_t max_single_alloc) {
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Complain, &complaint);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);
  if (max_single_alloc > 0) {
    // tmsize_t is signed, so the limit is capped first; a larger value would turn negative.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options.get(),
        tmsize_t(std::min<uint64_t>(max_single_alloc, INT64_MAX)));
  }
  return TiffPtr(TIFFClientOpenExt(name, mode, &file, Read, Write, Seek, Close,
                                   Size, Map, Unmap, options.get()));
}

}  // namespace brevalo::basic::tiff
