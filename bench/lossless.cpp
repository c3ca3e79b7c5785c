// Lossless optimisation of each file named on the command line, as the
// built-in route does it: prints one line per file, "name<TAB>source
// bytes<TAB>output bytes<TAB>milliseconds<TAB>identical", where identical
// says whether both decode to the same samples (JPEG: without turning).
//   bench_lossless [--effort N] FILE...
//   bench_lossless --palette Q [--effort N] FILE...  (PNG only; prints the
//     palette file's bytes and time, and writes it beside /tmp/palette-NAME)
#include "backend/codecs/jpeg/lossless.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/png/png_lossless.h"
#include "backend/codecs/png/png_palette.h"
#include "backend/codecs/webp/webp.h"

using namespace brevalo;

namespace {

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string rather
// than an error, so the caller has to learn of it from the format checks.
std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every pixel as RGBA.
std::vector<uint8_t> Rgba(const image::Picture& p) {
  // Brings each layout to four bytes a pixel, so that a picture stored as grey compares equal to
  // the same one stored as RGB: a grey 7 becomes 7, 7, 7, 255. The walk steps by pixel size alone
  // and so relies on rows without padding.
  std::vector<uint8_t> out;
  const int bpp = image::BytesPerPixel(p.layout);
  for (size_t i = 0; i < p.pixels.size(); i += size_t(bpp)) {
    if (bpp == 1) {
      out.insert(out.end(), {p.pixels[i], p.pixels[i], p.pixels[i], 255});
    } else {
      out.insert(out.end(), p.pixels.begin() + long(i),
                 p.pixels.begin() + long(i) + 3);
      // Layouts without alpha count as opaque, which makes RGB equal to RGBA with alpha 255.
      out.push_back(bpp == 4 ? p.pixels[i + 3] : 255);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // -1 means that no effort was given; each encoder call then puts in its own default, 7 for PNG
  // and 4 for WebP.
  int effort = -1;
  int palette = 0;
  int first = 1;
  // Options are taken in pairs, name and value, and must come before the files: with "--effort 5
  // a.png", first goes from 1 to 3. An unknown option is skipped along with its value, and a dash
  // argument in last place is taken as a file.
  while (argc > first + 1 && argv[first][0] == '-') {
    if (std::strcmp(argv[first], "--effort") == 0) {
      effort = std::atoi(argv[first + 1]);
    } else if (std::strcmp(argv[first], "--palette") == 0) {
      palette = std::atoi(argv[first + 1]);
    }
    first += 2;
  }
  for (int i = first; i < argc; ++i) {
    const std::string source = Read(argv[i]);
    const auto start = std::chrono::steady_clock::now();
    // Starts as a failure, so a file that no branch below manages to encode ends up in the error
    // line.
    Result<std::string> out = Fail("unknown format");
    std::optional<image::Picture> before;
    if (palette > 0) {
      auto picture = basic::png::DecodePNG(source);
      if (!picture) continue;
      // A second clock, started after decoding: the palette time covers the encoder alone, while
      // the lossless time further down also includes the decoding.
      const auto begin = std::chrono::steady_clock::now();
      auto png = basic::png::EncodePalettePNG(
          *picture, {.quality = palette, .effort = effort < 0 ? 7 : effort});
      const double took = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - begin)
                              .count();
      if (!png) continue;
      std::string name = argv[i];
      // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole name is kept.
      // "a/x.png" and "b/x.png" both go to /tmp/palette-x.png, the later one replacing the
      // earlier.
      name = "/tmp/palette-" + name.substr(name.rfind('/') + 1);
      std::ofstream(name, std::ios::binary) << *png;
      std::printf("%s\t%zu\t%zu\t%.0f\t%s\n", argv[i], source.size(),
                  png->size(), took, name.c_str());
      continue;
    }
    if (basic::png::LooksLikePNG(source)) {
      auto picture = basic::png::DecodePNG(source);
      if (picture) {
        out = basic::png::EncodeLosslessPNG(*picture, effort < 0 ? 7 : effort);
        // Moved only after the encoder has read it. Having a value here also selects the RGBA
        // comparison below; the JPEG branch leaves it empty.
        before = std::move(*picture);
      }
    } else if (basic::webp::LooksLikeWebP(source)) {
      auto picture = basic::webp::DecodeWebP(source);
      if (picture) {
        out =
            basic::webp::EncodeWebpLossless(*picture, effort < 0 ? 4 : effort);
        before = std::move(*picture);
      }
    } else if (basic::jpeg::LooksLikeJPEG(source)) {
      auto optimised = basic::jpeg::OptimiseJPEG(source, false);
      if (optimised) out = std::move(optimised->bytes);
    }
    // Taken before the check below, so that decoding the output again is not counted.
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    if (!out) {
      std::printf("%s\terror: %s\n", argv[i], out.error().text().c_str());
      continue;
    }
    bool identical = false;
    if (before) {
      auto after = basic::png::LooksLikePNG(*out)
                       ? basic::png::DecodePNG(*out)
                       : basic::webp::DecodeWebP(*out);
      // An output that does not decode counts as not identical.
      identical = after && Rgba(*after) == Rgba(*before);
    } else {
      auto a = basic::jpeg::DecodeJPEG(source),
           b = basic::jpeg::DecodeJPEG(*out);
      identical = a && b && a->pixels == b->pixels;
    }
    std::printf("%s\t%zu\t%zu\t%.0f\t%s\n", argv[i], source.size(), out->size(),
                ms, identical ? "yes" : "NO");
  }
}
