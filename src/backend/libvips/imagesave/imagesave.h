// The nine save-argument builders of the external tool, one per output
// format (see builder.h for what they share). Each offers its format's help
// query (Check...SaveArgs) and argument list (Convert...Format); the source
// files hold the option sequences as tables.
//
// Thread safety: as Builder.
#pragma once

#include <string>
#include <vector>

#include "backend/libvips/imagesave/builder.h"

namespace brevalo::imagesave {

// "jpeg" and "jpg": "jpegsave".
class Jpg : public Builder {
 public:
  explicit Jpg(Env env);
  std::string CheckJpgSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertJpgFormat(const std::string& source,
                                            const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertJpgFormat(source, destination);
  }
};

// "png": "pngsave".
class Png : public Builder {
 public:
  explicit Png(Env env);
  std::string CheckPngSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertPngFormat(const std::string& source,
                                            const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertPngFormat(source, destination);
  }
};

// "webp": "webpsave"; an animated source is read with all its frames.
class Webp : public Builder {
 public:
  explicit Webp(Env env);
  std::string CheckWebpSaveArgs() { return HelpText(); }
  // Whether the header program finds pages in source (not cached).
  bool IsAnimatedWebp(const std::string& source) { return HasPages(source); }
  std::vector<std::string> ConvertWebpFormat(const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertWebpFormat(source, destination);
  }
};

// "gif": "gifsave"; a source with pages is read with all its frames.
class Gif : public Builder {
 public:
  explicit Gif(Env env);
  std::string CheckGifSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertGifFormat(const std::string& source,
                                            const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertGifFormat(source, destination);
  }
};

// "tiff": "tiffsave".
class Tiff : public Builder {
 public:
  explicit Tiff(Env env);
  std::string CheckTiffSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertTiffFormat(const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertTiffFormat(source, destination);
  }
};

// "avif": "heifsave" with the AVIF record (own help cache).
class Avif : public Builder {
 public:
  explicit Avif(Env env);
  std::string CheckAvifSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertAvifFormat(const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertAvifFormat(source, destination);
  }
};

// "heif": "heifsave" with the HEIF record (own help cache).
class Heif : public Builder {
 public:
  explicit Heif(Env env);
  std::string CheckHeifSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertHeifFormat(const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertHeifFormat(source, destination);
  }
};

// "jp2": "jp2ksave".
class Jp2k : public Builder {
 public:
  explicit Jp2k(Env env);
  std::string CheckJp2kSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertJp2kFormat(const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertJp2kFormat(source, destination);
  }
};

// "jxl": "jxlsave".
class Jxl : public Builder {
 public:
  explicit Jxl(Env env);
  std::string CheckJxlSaveArgs() { return HelpText(); }
  std::vector<std::string> ConvertJxlFormat(const std::string& source,
                                            const std::string& destination);
  std::vector<std::string> Arguments(const std::string& source,
                                     const std::string& destination) override {
    return ConvertJxlFormat(source, destination);
  }
};

// The HEIF option sequence, shared by the AVIF and HEIF builders.
std::span<const OptionRow<imagetype::HeifOption>> HeifOptionTable();

}  // namespace brevalo::imagesave
