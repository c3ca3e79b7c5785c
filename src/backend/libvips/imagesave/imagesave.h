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
  // Env holds references, so the by-value copy still reaches the driver's one settings service,
  // shell context and tool gate.
  explicit Jpg(Env env);
  // Asks the tool of the current settings, while ConvertJpgFormat uses the path in the settings it
  // is given. Both go through the same cached text, so a query made here spares the next
  // conversion its own.
  std::string CheckJpgSaveArgs() { return HelpText(CurrentTool()); }
  // Blocks while the tool prints its help if nothing is cached yet. The lock is not held during
  // that run, so two first callers may each start the tool.
  std::vector<std::string> ConvertJpgFormat(const config::App& settings,
                                            const std::string& source,
                                            const std::string& destination);
  // The entry point for callers that hold only a Builder pointer, as Builders::For returns. The
  // settings come in as a parameter and nothing of them is kept, so files with different options
  // can be converted at the same time.
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertJpgFormat(settings, source, destination);
  }
};

// "png": "pngsave".
class Png : public Builder {
 public:
  explicit Png(Env env);
  // An empty result means the query failed or no tool path is set; as failures are not cached, the
  // next call tries again.
  std::string CheckPngSaveArgs() { return HelpText(CurrentTool()); }
  // The list starts with "pngsave", the source and the destination, and the option rows follow;
  // the program itself is not in it.
  std::vector<std::string> ConvertPngFormat(const config::App& settings,
                                            const std::string& source,
                                            const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertPngFormat(settings, source, destination);
  }
};

// "webp": "webpsave"; an animated source is read with all its frames.
class Webp : public Builder {
 public:
  explicit Webp(Env env);
  // Covers only the save operation's help; the page probe is a separate run of the header program.
  std::string CheckWebpSaveArgs() { return HelpText(CurrentTool()); }
  // Whether tool's header program finds pages in source (not cached).
  bool IsAnimatedWebp(const std::string& tool, const std::string& source) {
    return HasPages(tool, source);
  }
  // Unlike the help text, the page probe runs for every conversion, so each call starts at least
  // one process when a tool is configured.
  std::vector<std::string> ConvertWebpFormat(const config::App& settings,
                                             const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertWebpFormat(settings, source, destination);
  }
};

// "gif": "gifsave"; a source with pages is read with all its frames.
class Gif : public Builder {
 public:
  explicit Gif(Env env);
  // The text returned is also the one searched for option names, so it shows which rows a
  // conversion can pass.
  std::string CheckGifSaveArgs() { return HelpText(CurrentTool()); }
  // Probes the source first: with pages, "a.gif" is passed as "a.gif[n=-1]"; if the probe fails,
  // the plain path is passed and the list is still built.
  std::vector<std::string> ConvertGifFormat(const config::App& settings,
                                            const std::string& source,
                                            const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertGifFormat(settings, source, destination);
  }
};

// "tiff": "tiffsave".
class Tiff : public Builder {
 public:
  explicit Tiff(Env env);
  std::string CheckTiffSaveArgs() { return HelpText(CurrentTool()); }
  // Takes its options from settings.TiffOption alone; the record is only read, so the caller may
  // share it between threads.
  std::vector<std::string> ConvertTiffFormat(const config::App& settings,
                                             const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertTiffFormat(settings, source, destination);
  }
};

// "avif": "heifsave" with the AVIF record (own help cache).
class Avif : public Builder {
 public:
  explicit Avif(Env env);
  // Runs the same "heifsave" query as Heif, but the two objects cache separately, so a text
  // obtained here does not fill the other's cache.
  std::string CheckAvifSaveArgs() { return HelpText(CurrentTool()); }
  // Reads settings.AvifOption, which has the same record type as HeifOption; mixing up the two
  // would compile and silently apply the wrong options.
  std::vector<std::string> ConvertAvifFormat(const config::App& settings,
                                             const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertAvifFormat(settings, source, destination);
  }
};

// "heif": "heifsave" with the HEIF record (own help cache).
class Heif : public Builder {
 public:
  explicit Heif(Env env);
  std::string CheckHeifSaveArgs() { return HelpText(CurrentTool()); }
  // Reads settings.HeifOption and walks the table that HeifOptionTable returns.
  std::vector<std::string> ConvertHeifFormat(const config::App& settings,
                                             const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertHeifFormat(settings, source, destination);
  }
};

// "jp2": "jp2ksave".
class Jp2k : public Builder {
 public:
  explicit Jp2k(Env env);
  std::string CheckJp2kSaveArgs() { return HelpText(CurrentTool()); }
  // If the help text is empty, no row applies and the list is just "jp2ksave", source and
  // destination, leaving the tool's defaults in force.
  std::vector<std::string> ConvertJp2kFormat(const config::App& settings,
                                             const std::string& source,
                                             const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertJp2kFormat(settings, source, destination);
  }
};

// "jxl": "jxlsave".
class Jxl : public Builder {
 public:
  explicit Jxl(Env env);
  std::string CheckJxlSaveArgs() { return HelpText(CurrentTool()); }
  // The returned list is a fresh vector owned by the caller, who may change it, as ApplyMetadata
  // does when it replaces "--keep".
  std::vector<std::string> ConvertJxlFormat(const config::App& settings,
                                            const std::string& source,
                                            const std::string& destination);
  std::vector<std::string> Arguments(const config::App& settings,
                                     const std::string& source,
                                     const std::string& destination) override {
    return ConvertJxlFormat(settings, source, destination);
  }
};

// The HEIF option sequence, shared by the AVIF and HEIF builders.
std::span<const OptionRow<imagetype::HeifOption>> HeifOptionTable();

}  // namespace brevalo::imagesave
