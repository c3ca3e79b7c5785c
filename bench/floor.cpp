// The floor of the JPEG workloads and of W5: the least work any tool must do
// for them, with the same libraries the built-in route uses. Decodes each
// JPEG with libjpeg-turbo (a ".png" source with libpng, W5's assets) and
// encodes it with libwebp (WebPEncodeRGB, WebPEncodeRGBA for a PNG with
// alpha) or libjpeg-turbo, one file per core at a time, nothing else (no
// metadata, no orientation, no limits, no resizing).
//
//   bench_floor webp|jpeg QUALITY LIST OUTDIR
//
// LIST holds one source path a line. Prints the wall time in milliseconds.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <sched.h>
#include <webp/encode.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file that can't be opened gives an empty string, which goes on to the decoder like any other
// content.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool WriteAll(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // fclose runs first, so the file is closed even after a short write. Its result counts too,
  // because buffered bytes may be written out only then.
  return std::fclose(f) == 0 && ok;
}

// Rows of 8-bit samples without padding, so pixels holds width * height * channels bytes.
// DecodePng leaves width at 0 when it fails, and EncodeWebp takes that as the sign of failure.
struct Rgb {
  int width = 0, height = 0;
  int channels = 3;  // 4: RGBA (PNG sources with alpha only)
  std::vector<uint8_t> pixels;
};

Rgb DecodePng(const std::string& data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Rgb rgb;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    return rgb;
  rgb.channels = (image.format & PNG_FORMAT_FLAG_ALPHA) ? 4 : 3;
  // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it: a 100x50
  // picture needs 20000 bytes as RGBA and 15000 as RGB.
  image.format = rgb.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  rgb.pixels.resize(PNG_IMAGE_SIZE(image));
  // Row stride 0 asks for packed rows, as Rgb expects. libpng releases its own state on success
  // and on failure, so neither path needs a cleanup call.
  if (!png_image_finish_read(&image, nullptr, rgb.pixels.data(), 0, nullptr))
    return {};
  rgb.width = int(image.width);
  rgb.height = int(image.height);
  return rgb;
}

Rgb Decode(const std::string& data) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The standard handler ends the process on a fatal libjpeg error, so Decode has no failure
  // result of its own.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
               data.size());
  jpeg_read_header(&cinfo, TRUE);
  // Reading the header sets a default output colour space and starting the decoder fixes it, so
  // the choice has to be made between the two calls.
  cinfo.out_color_space = JCS_EXT_RGB;
  jpeg_start_decompress(&cinfo);
  Rgb rgb;
  rgb.width = int(cinfo.output_width);
  rgb.height = int(cinfo.output_height);
  rgb.pixels.resize(size_t(rgb.width) * rgb.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row =
        rgb.pixels.data() + size_t(cinfo.output_scanline) * rgb.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

bool EncodeJpeg(const Rgb& rgb, int quality, const std::string& path) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(rgb.width);
  cinfo.image_height = JDIMENSION(rgb.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_RGB;
  // The defaults depend on the input colour space set above, and they reset the quality, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb.pixels.data()) +
                   size_t(cinfo.next_scanline) * rgb.width * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_finish_compress puts the final buffer and length into out and size. Destroying the
  // compressor doesn't release that buffer, so it is freed here after writing.
  bool ok = WriteAll(path, out, size);
  std::free(out);
  return ok;
}

bool EncodeWebp(const Rgb& rgb, int quality, const std::string& path) {
  if (rgb.width == 0) return false;
  uint8_t* out = nullptr;
  auto encode = rgb.channels == 4 ? WebPEncodeRGBA : WebPEncodeRGB;
  size_t size = encode(rgb.pixels.data(), rgb.width, rgb.height,
                       rgb.width * rgb.channels, float(quality), &out);
  // The encoder returns 0 on failure, and then no file is created. WebPFree accepts the null
  // pointer that may be left.
  bool ok = size > 0 && WriteAll(path, out, size);
  WebPFree(out);
  return ok;
}

// Drops the folder and the last extension: "/a/b.tar.gz" gives "b.tar". Without a slash, npos + 1
// wraps to 0 and the whole path is kept.
std::string BaseName(const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  return base.substr(0, base.rfind('.'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s webp|jpeg QUALITY LIST OUTDIR\n", argv[0]);
    return 2;
  }
  const std::string format = argv[1];
  const int quality = std::atoi(argv[2]);
  const std::string out_dir = argv[4];
  std::vector<std::string> files;
  std::ifstream list(argv[3]);
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) files.push_back(line);
  }
  cpu_set_t set;
  unsigned cores = std::thread::hardware_concurrency();
  // The affinity mask counts only the cores this process may use, so a run pinned to 4 of 16 cores
  // starts 4 workers.
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);

  const auto start = std::chrono::steady_clock::now();
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < cores; ++t) {
    workers.emplace_back([&] {
      // The atomic increment hands each index to exactly one worker, so a slow picture holds up
      // only its own thread. A worker ends when its index reaches the list's size.
      for (size_t i; (i = next++) < files.size();) {
        const bool png = files[i].ends_with(".png");
        const Rgb rgb =
            png ? DecodePng(ReadAll(files[i])) : Decode(ReadAll(files[i]));
        // The index keeps sources with equal names apart: "x/a.jpg" at index 3 becomes "a-3.webp"
        // in the output folder.
        const std::string out = out_dir + "/" + BaseName(files[i]) + "-" +
                                std::to_string(i) + "." +
                                (format == "jpeg" ? "jpg" : "webp");
        bool ok = format == "jpeg" ? EncodeJpeg(rgb, quality, out)
                                   : EncodeWebp(rgb, quality, out);
        if (!ok) ++failed;
      }
    });
  }
  for (auto& w : workers) w.join();
  // The time covers thread start, reading, decoding, encoding and writing, but not reading the
  // list.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("floor %s: %zu files, %d failed, %lld ms\n", format.c_str(),
              files.size(), failed.load(), static_cast<long long>(ms));
  return failed == 0 ? 0 : 1;
}
