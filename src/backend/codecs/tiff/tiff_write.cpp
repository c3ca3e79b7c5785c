/*
 * Turns a picture into a one-page TIFF held in a string. EncodeTIFF checks the picture and the
 * compression, expands grey to RGB where the codec needs it, sets the tags, then repacks the
 * samples and writes them as tiles or strips. The tags come before the pixels, because libtiff
 * settles layout and codec at the first write. libtiff's error text collects in one string, and
 * the file is returned only after the handle has been closed with that string still empty.
 */
#include "backend/codecs/tiff/tiff_write.h"

#include <fmt/format.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "backend/codecs/tiff/tiff_memory.h"
#include "backend/picture/icc.h"

namespace brevalo::basic::tiff {
namespace {

using image::Picture;
using image::PixelLayout;

struct Compression {
  std::string_view name;
  uint16_t scheme;
};
constexpr Compression kCompressions[] = {
    {"", COMPRESSION_NONE},     {"none", COMPRESSION_NONE},
    {"lzw", COMPRESSION_LZW},   {"deflate", COMPRESSION_ADOBE_DEFLATE},
    {"zstd", COMPRESSION_ZSTD}, {"packbits", COMPRESSION_PACKBITS},
    {"jpeg", COMPRESSION_JPEG}, {"webp", COMPRESSION_WEBP},
};

Result<uint16_t> SchemeOf(std::string_view name) {
  for (const Compression& c : kCompressions) {
    if (c.name != name) continue;
    // Codecs are optional when libtiff is built, so a name from the table can still be refused
    // here, before any output is started.
    if (!TIFFIsCODECConfigured(c.scheme)) {
      return Fail(fmt::format("TIFF: this libtiff cannot write {}", name));
    }
    return c.scheme;
  }
  return Fail(fmt::format("TIFF: unknown compression \"{}\"", name));
}

// TIFF wants tile sides that are multiples of 16: 100 becomes 112, 256 stays, and 0 or a negative
// size becomes 16.
int RoundedTile(int size) {
  return std::clamp((size + 15) / 16 * 16, 16, 32768);
}

// The samples as stored: grey packed to `bits` (inverted for min-is-white),
// colour as it is.
std::vector<uint8_t> StoredRows(const Picture& picture, int bits,
                                bool miniswhite, size_t& row_bytes) {
  // Returns a copy of the pixels with the picture's own stride. row_bytes is set on both paths, as
  // the caller steps through the rows with it.
  if (picture.layout != PixelLayout::kGray || (bits == 8 && !miniswhite)) {
    row_bytes = picture.stride();
    return picture.pixels;
  }
  // Each row is padded to a whole byte: 10 pixels take 2 bytes at 1 bit and 5 bytes at 4 bits. The
  // buffer must start as zeros, since the samples are ORed in.
  row_bytes = (size_t(picture.width) * size_t(bits) + 7) / 8;
  std::vector<uint8_t> out(row_bytes * size_t(picture.height), 0);
  const int levels = (1 << bits) - 1;
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* in = picture.row(y);
    uint8_t* row = out.data() + size_t(y) * row_bytes;
    for (int x = 0; x < picture.width; ++x) {
      // Adding 127 rounds to the nearest level. At 4 bits there are levels 0 to 15, and a sample
      // of 128 gives (128 * 15 + 127) / 255 = 8; inverted for min-is-white it becomes 7.
      int v = (in[x] * levels + 127) / 255;
      if (miniswhite) v = levels - v;
      const size_t bit = size_t(x) * size_t(bits);
      // The leftmost pixel takes the highest bits of its byte. At 2 bits, pixel 1 starts at bit 2
      // and is shifted left by 8 - 2 - 2 = 4.
      row[bit / 8] |= uint8_t(v << (8 - bits - int(bit % 8)));
    }
  }
  return out;
}

// A grey picture as RGB, for WebP, which codes nothing else.
Picture AsRgb(const Picture& grey) {
  // The ICC profile is not carried over: one made for a single grey channel does not describe
  // three.
  Picture rgb;
  rgb.width = grey.width;
  rgb.height = grey.height;
  rgb.layout = PixelLayout::kRGB;
  rgb.pixels.resize(grey.pixels.size() * 3);
  for (size_t i = 0; i < grey.pixels.size(); ++i) {
    rgb.pixels[i * 3] = rgb.pixels[i * 3 + 1] = rgb.pixels[i * 3 + 2] =
        grey.pixels[i];
  }
  return rgb;
}

}  // namespace

Result<std::string> EncodeTIFF(const Picture& source, int64_t quality,
                               const TiffSettings& settings) {
  if (source.width <= 0 || source.height <= 0) {
    return Fail("TIFF: cannot encode an empty picture");
  }
  // The packing and writing below walk the buffer by stride and height without further bounds
  // checks, so its length must match them exactly.
  if (source.pixels.size() != source.stride() * size_t(source.height)) {
    return Fail("TIFF: the picture's pixel buffer does not match its size");
  }
  auto scheme = SchemeOf(settings.compression);
  if (!scheme) return Fail(scheme.error());
  Picture expanded;
  if (*scheme == COMPRESSION_WEBP && source.layout == PixelLayout::kGray) {
    expanded = AsRgb(source);
  }
  // From here on picture, not source, decides the channels and tags. Grey expanded for WebP
  // therefore counts as colour: it gets 8 bits, and miniswhite no longer applies.
  const Picture& picture = expanded.width > 0 ? expanded : source;

  const bool grey = picture.layout == PixelLayout::kGray;
  const int channels = image::BytesPerPixel(picture.layout);
  const int bits = grey && (settings.bitdepth == 1 || settings.bitdepth == 2 ||
                            settings.bitdepth == 4)
                       ? settings.bitdepth
                       : 8;
  const bool miniswhite = grey && settings.miniswhite;
  // JPEG codes colour best as YCbCr, which libtiff converts to itself.
  const bool ycbcr =
      *scheme == COMPRESSION_JPEG && picture.layout == PixelLayout::kRGB;

  // The string, the sink and the complaint are declared before tif so that they outlive it. On an
  // early return tif is destroyed first, and closing it can still write to the sink or report an
  // error.
  std::string written;
  MemoryFile sink{.written = &written};
  std::string complaint;
  TiffPtr tif =
      OpenMemory("output", settings.bigtiff ? "w8m" : "wm", sink, complaint);
  auto failure = [&](std::string_view what) {
    return complaint.empty()
               ? Error(fmt::format("TIFF: {}", what))
               : Error(fmt::format("TIFF: {}: {}", what, complaint));
  };
  if (!tif) return Fail(failure("cannot start the file"));
  TIFF* t = tif.get();

  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(
      t, TIFFTAG_PHOTOMETRIC,
      grey    ? (miniswhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
      : ycbcr ? PHOTOMETRIC_YCBCR
              : PHOTOMETRIC_RGB);
  // The RGB photometric accounts for three samples, so the fourth has to be declared. Unassociated
  // means that the colours are not multiplied by alpha.
  if (picture.layout == PixelLayout::kRGBA) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
  }
  // Must come before the quality, level and predictor tags: those belong to the codec, and libtiff
  // knows them only once the codec has been chosen.
  TIFFSetField(t, TIFFTAG_COMPRESSION, *scheme);
  const int q = int(std::clamp<int64_t>(quality, 1, 100));
  if (*scheme == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, q);
    // Lets the rows be handed over as RGB. Without it libtiff would expect YCbCr samples that are
    // already subsampled.
    if (ycbcr) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  if (*scheme == COMPRESSION_WEBP) {
    TIFFSetField(t, TIFFTAG_WEBP_LOSSLESS, settings.lossless ? 1 : 0);
    if (!settings.lossless) TIFFSetField(t, TIFFTAG_WEBP_LEVEL, q);
  }
  // The range depends on the codec: a level of 12 becomes 9 for deflate and stays 12 for zstd.
  if (settings.level > 0) {
    if (*scheme == COMPRESSION_ADOBE_DEFLATE) {
      TIFFSetField(t, TIFFTAG_ZIPQUALITY, std::clamp(settings.level, 1, 9));
    } else if (*scheme == COMPRESSION_ZSTD) {
      TIFFSetField(t, TIFFTAG_ZSTD_LEVEL, std::clamp(settings.level, 1, 22));
    }
  }
  const bool predicts = *scheme == COMPRESSION_LZW ||
                        *scheme == COMPRESSION_ADOBE_DEFLATE ||
                        *scheme == COMPRESSION_ZSTD;
  // Storing differences between neighbouring pixels needs whole-byte samples here; libtiff's
  // predictor does not take 1, 2 or 4 bits.
  if (predicts && settings.predictor == "horizontal" && bits == 8) {
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  }
  if (settings.xres > 0 && settings.yres > 0) {
    // Pixels per millimetre, written per centimetre or per inch.
    const bool inch = settings.resunit == "inch";
    // 10 pixels per millimetre become 254 per inch or 100 per centimetre.
    const double per = inch ? 25.4 : 10.0;
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT,
                 inch ? RESUNIT_INCH : RESUNIT_CENTIMETER);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, float(settings.xres * per));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, float(settings.yres * per));
  }
  // Alpha does not count as a profile channel, so RGBA is also checked against 3.
  if (image::IccProfileFits(picture.icc_profile, grey ? 1 : 3)) {
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(picture.icc_profile.size()),
                 picture.icc_profile.data());
  }

  size_t row_bytes = 0;
  std::vector<uint8_t> rows = StoredRows(picture, bits, miniswhite, row_bytes);
  if (settings.tile) {
    const uint32_t tw = uint32_t(RoundedTile(settings.tile_width));
    const uint32_t th = uint32_t(RoundedTile(settings.tile_height));
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tw);
    TIFFSetField(t, TIFFTAG_TILELENGTH, th);
    // libtiff works this out from the tile sides, bits and channels, so all of those tags must be
    // set by now.
    const tmsize_t tile_size = TIFFTileSize(t);
    if (tile_size <= 0) return Fail(failure("the tiles were refused"));
    std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
    const size_t tile_row = size_t(tile_size) / th;
    for (uint32_t y0 = 0; y0 < uint32_t(picture.height); y0 += th) {
      for (uint32_t x0 = 0; x0 < uint32_t(picture.width); x0 += tw) {
        // Tiles at the right and bottom edges may reach past the picture. Clearing leaves zeros
        // there instead of samples from the tile before.
        std::fill(tile.begin(), tile.end(), 0);
        // Whole bytes: a packed grey tile starts on a byte, as tile widths
        // are multiples of 16.
        const size_t from = size_t(x0) * size_t(bits) * size_t(channels) / 8;
        // Stops at the end of the picture's row. An RGB picture 300 wide has rows of 900 bytes;
        // with tiles 256 wide, the second starts at byte 768 and copies 132 of its 768 bytes.
        const size_t copy = std::min(tile_row, row_bytes - from);
        for (uint32_t y = y0; y < std::min(y0 + th, uint32_t(picture.height));
             ++y) {
          std::memcpy(tile.data() + size_t(y - y0) * tile_row,
                      rows.data() + size_t(y) * row_bytes + from, copy);
        }
        if (TIFFWriteTile(t, tile.data(), x0, y0, 0, 0) < 0) {
          return Fail(failure("writing a tile"));
        }
      }
    }
  } else {
    // Whole strips: JPEG's YCbCr takes rows in blocks of 16.
    uint32_t strip = TIFFDefaultStripSize(t, uint32_t(-1));
    // libtiff's suggested height is rounded up: 10 rows become 16, and 17 become 32.
    strip = std::max<uint32_t>((strip + 15) / 16 * 16, 16);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, strip);
    for (uint32_t y = 0, n = 0; y < uint32_t(picture.height); y += strip, ++n) {
      // The last strip may be shorter: 40 rows in strips of 16 are written as 16, 16 and 8.
      const uint32_t count = std::min(strip, uint32_t(picture.height) - y);
      if (TIFFWriteEncodedStrip(t, n, rows.data() + size_t(y) * row_bytes,
                                tmsize_t(size_t(count) * row_bytes)) < 0) {
        return Fail(failure("writing a strip"));
      }
    }
  }
  if (!TIFFWriteDirectory(t)) return Fail(failure("writing the directory"));
  // Closing can still write, and it returns no status, so a late failure shows only in complaint.
  // The handle must therefore be closed before complaint is tested and written is returned.
  tif.reset();
  if (!complaint.empty()) return Fail(failure("writing"));
  return written;
}

}  // namespace brevalo::basic::tiff
