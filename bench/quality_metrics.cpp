// The distance of encoded pictures from their lossless reference:
//
//   bench_quality_metrics REFERENCE.png ENCODED...
//
// prints per encoded file one tab-separated line: its path, its bytes, its
// butteraugli distance (libjxl's, the maximum over the picture, and the
// 3-norm) and its SSIMULACRA 2 score (backend/look/ssimulacra2.h, the
// program's own). Files are decoded by
// the built-in codecs (JPEG, WebP, AVIF through libheif); alpha is dropped.
#include <jxl/butteraugli.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend/codecs/png/png.h"
#include "backend/common/file.h"
#include "backend/formats/registry.h"
#include "backend/look/ssimulacra2.h"

namespace {

using brevalo::image::Picture;
using brevalo::image::PixelLayout;

// Packs the picture into three bytes a pixel with no row padding, the form described to
// butteraugli in main. Grey is repeated over the three channels, and alpha is left out without
// blending.
std::vector<uint8_t> Rgb(const Picture& p) {
  std::vector<uint8_t> out(size_t(p.width) * p.height * 3);
  const int bpp = brevalo::image::BytesPerPixel(p.layout);
  for (int y = 0; y < p.height; ++y) {
    const uint8_t* row = p.row(y);
    for (int x = 0; x < p.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // At width 10, the red of pixel x 2, y 1 lands at (10 + 2) * 3 = 36.
        out[(size_t(y) * p.width + x) * 3 + c] =
            p.layout == PixelLayout::kGray ? row[x] : row[x * bpp + c];
      }
    }
  }
  return out;
}

// Prints its own message on failure, so callers need only act on the result. The picture is
// written only on success, but size is already set once the file has been read.
bool Decode(const std::string& path, Picture* picture, size_t* size) {
  auto bytes = brevalo::ReadFile(path);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(),
                 bytes.error().text().c_str());
    return false;
  }
  *size = bytes->size();
  // The first 64 bytes choose the codec, not the file's extension; substr copes with shorter
  // files.
  const brevalo::formats::Format* format =
      brevalo::formats::ByContent(std::string_view(*bytes).substr(0, 64));
  if (format == nullptr) {
    std::fprintf(stderr, "%s: not a picture the codecs read\n", path.c_str());
    return false;
  }
  auto decoded = format->codec->decode(*bytes);
  if (!decoded) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(),
                 decoded.error().text().c_str());
    return false;
  }
  *picture = std::move(*decoded);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REFERENCE ENCODED...\n", argv[0]);
    return 2;
  }
  Picture reference;
  // Shared by all Decode calls: the reference's size is overwritten by that of each encoded file,
  // which is the one printed.
  size_t size = 0;
  if (!Decode(argv[1], &reference, &size)) return 1;
  const std::vector<uint8_t> ref_rgb = Rgb(reference);
  // Built once from the reference and then used to score every encoded file.
  auto ssimulacra2_reference =
      brevalo::look::Ssimulacra2Reference::Make(reference);
  if (!ssimulacra2_reference) {
    std::fprintf(stderr, "%s: %s\n", argv[1],
                 ssimulacra2_reference.error().text().c_str());
    return 1;
  }
  JxlButteraugliApi* api = JxlButteraugliApiCreate(nullptr);
  // Three 8-bit channels; the final 0 asks for no row alignment, which matches the packed buffers
  // from Rgb.
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    Picture encoded;
    if (!Decode(argv[i], &encoded, &size)) {
      // A bad encoded file makes the exit status 1, but the remaining files are still measured.
      // Only a bad reference ends the run at once.
      status = 1;
      continue;
    }
    // Has to come before the comparison, which is given the reference's width and height for both
    // buffers and would misread one of another size.
    if (encoded.width != reference.width ||
        encoded.height != reference.height) {
      std::fprintf(stderr, "%s: not the reference's size\n", argv[i]);
      status = 1;
      continue;
    }
    const std::vector<uint8_t> rgb = Rgb(encoded);
    JxlButteraugliResult* result = JxlButteraugliCompute(
        api, uint32_t(reference.width), uint32_t(reference.height), &format,
        ref_rgb.data(), ref_rgb.size(), &format, rgb.data(), rgb.size());
    // -1 marks a failed comparison; it cannot be mistaken for a distance, as those are not
    // negative.
    const double butteraugli =
        result ? JxlButteraugliResultGetMaxDistance(result) : -1;
    const double pnorm3 =
        result ? JxlButteraugliResultGetDistance(result, 3.0f) : -1;
    // Both distances come from this one result, so it is released only after the second has been
    // read.
    if (result) JxlButteraugliResultDestroy(result);
    // -1000 stands for a score that could not be computed, so the file still gets its line.
    const double ssimulacra2 =
        ssimulacra2_reference->Score(encoded).value_or(-1000);
    std::printf("%s\t%zu\t%.4f\t%.4f\t%.3f\n", argv[i], size, butteraugli,
                pnorm3, ssimulacra2);
    // Lets a reader on a pipe see each line as soon as its file is done.
    std::fflush(stdout);
  }
  JxlButteraugliApiDestroy(api);
  return status;
}
