// Copying metadata from arbitrary image bytes: reading the blocks for each
// choice, writing them into a small output of each format, and removing the
// locations of a file kept as it is. Damaged input must come back as a value
// (blocks left out, a failure), never a crash or a hang.
#include "backend/codecs/meta/metadata.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/webp/webp.h"
#include "fuzz_check.h"

namespace meta = brevalo::basic::meta;

namespace {

// Outputs of the three formats the built-in route writes.
struct Outputs {
  std::string jpeg, png, webp;
  Outputs() {
    brevalo::image::Picture p;
    p.width = p.height = 4;
    p.layout = brevalo::image::PixelLayout::kRGB;
    p.pixels.assign(4 * 4 * 3, 128);
    jpeg = *brevalo::basic::jpeg::EncodeJPEG(p, 50);
    png = *brevalo::basic::png::EncodePNG(p, 50);
    webp = *brevalo::basic::webp::EncodeWebp(p, 50, false);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Outputs outputs;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const meta::SourceBlocks none =
      meta::ReadBlocks(input, meta::Choice::kNone, true);
  FUZZ_CHECK(none.blocks.empty());
  // Pixels not turned: at most the orientation they need, in EXIF alone.
  const meta::SourceBlocks orientation =
      meta::ReadBlocks(input, meta::Choice::kNone, false);
  FUZZ_CHECK(orientation.blocks.xmp.empty() && orientation.blocks.iptc.empty());
  for (meta::Choice choice : {meta::Choice::kNoLocation, meta::Choice::kAll}) {
    const meta::SourceBlocks read =
        meta::ReadBlocks(input, choice, choice == meta::Choice::kAll);
    // Whatever is embedded, the output still holds its picture.
    if (auto out = meta::Embed(outputs.jpeg, read.blocks)) {
      FUZZ_CHECK(brevalo::basic::jpeg::DecodeJPEG(*out).has_value());
    }
    if (auto out = meta::Embed(outputs.png, read.blocks)) {
      FUZZ_CHECK(brevalo::basic::png::DecodePNG(*out).has_value());
    }
    if (auto out = meta::Embed(outputs.webp, read.blocks)) {
      FUZZ_CHECK(brevalo::basic::webp::DecodeWebP(*out).has_value());
    }
  }
  std::string damage;
  auto cleaned = meta::RemoveLocation(input, &damage);
  if (cleaned) {
    // No location is left to remove: keeping all and keeping all but the
    // location read the same blocks.
    const meta::SourceBlocks all =
        meta::ReadBlocks(*cleaned, meta::Choice::kAll, false);
    const meta::SourceBlocks rest =
        meta::ReadBlocks(*cleaned, meta::Choice::kNoLocation, false);
    FUZZ_CHECK(all.blocks.exif == rest.blocks.exif);
    FUZZ_CHECK(all.blocks.xmp == rest.blocks.xmp);
  }
  return 0;
}
