// One image handed over by the page (`File`), the extension table shared by
// the pipeline, and the per-file work of a conversion: decoding, resized
// variants, the main output and the measures of the result.
//
// Ownership: the FileManager owns every File in its pending list; a File owns
// its source bytes (Data) and, while it holds one, its decoded picture
// (Image). The shell context and the engine driver are borrowed; both outlive
// every File.
//
// Thread safety: a File is not shared. It is filled by the intake call that
// makes it, then touched only by the one worker that converts it. The
// settings are read through Config, whose record is immutable once read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/config/config.h"
#include "backend/picture/picture.h"
#include "base/context.h"
#include "base/error.h"

namespace brevalo::libvips {
class Libvips;
}

namespace brevalo::image {

// Permission bits of every output the pipeline writes (less the file-creation
// mask; a replaced file keeps its own).
constexpr unsigned kOutputMode = 0666;

// The extension table: file type (lower-case extension as the page sends
// it) to the extension of the output written for it when the target is
// "originType". Keys are compared exactly. Returns nullopt for a type that
// is not in the table.
std::optional<std::string_view> OutputExtension(std::string_view type);

// The outputs one Write is about to make, as GetDest names them, in writing
// order: the resized variants, then the main output (absent when Write fails
// before it).
struct OutputPlan {
  std::vector<std::string> variants;
  std::optional<std::string> main;
};
// Called by Write at most once, before anything is written, with every
// output of the file (not at all when there is none to write); may replace
// each path by the one to write instead (a conversion run uses it so that no
// two outputs of the run share a path). An empty function keeps the names.
using ClaimOutputs = std::function<void(OutputPlan&)>;

struct File {
  std::string Path;      // "path": temporary copy (engine route) or ""
  std::string Data;      // "data": the whole source file, read at intake
  std::string Ext;       // "ext": source extension, no dot, lower case
  std::string Preview;   // "preview": absolute path of the source
  std::string ID;        // "id": the page's row id
  std::string MimeType;  // "type": key into the extension table
  std::string Name;      // "name": base name without folder and extension
  // "relDir": the folder under the output folder where the outputs go, "/"
  // separated; "" for none. Checked at intake (rel_dir.h); not used in
  // overwrite mode.
  std::string RelDir;
  int64_t BeforeSize = 0;     // "beforeSize"
  int64_t Size = 0;           // "size"
  std::string ConvertedFile;  // "ConvertedFile": main output once written
  bool IsConverted = false;   // "IsConverted"
  // The decoded source (built-in route). Absent on the engine route, for
  // types the built-in route does not decode, and for files whose picture
  // was not kept after intake (it is decoded again when needed).
  std::optional<Picture> Image;
  // Set at intake when Data was checked to decode but the picture was not
  // kept: the built-in route then decodes Data once when it writes.
  bool DecodeOnWrite = false;

  shell::ShellContext* context = &shell::NullContext();
  libvips::Libvips* engine = nullptr;

  // Decodes Data into Image according to MimeType. Fails with
  // "不支持的文件类型：" + MimeType for a type outside the table, or with the
  // decoder's error; Image then stays absent. Types of the table that the
  // built-in route does not decode succeed with Image absent.
  Status Decode();
  // Checks at intake that Data decodes as Decode would, failing as Decode
  // fails. A JPEG is only validated (a reduced-scale decode of the whole
  // stream) and DecodeOnWrite is set. PNG and WebP are decoded; with
  // keep_picture the picture is kept in Image, without it it is dropped and
  // DecodeOnWrite is set. Types the built-in route does not decode succeed
  // untouched.
  Status Validate(bool keep_picture);
  // Drops a kept picture that can be decoded again later.
  void ReleasePicture();

  // Writes every resized variant and then the main output, at the paths
  // that `claim` gives them (see ClaimOutputs), under RelDir when it is set
  // (its missing folders are made). On success sets ConvertedFile (cleaned)
  // and IsConverted; on failure both keep their values and outputs already
  // written stay. Each output is written atomically (temporary file beside
  // it, then rename).
  Status Write(config::Config& config, const ClaimOutputs& claim = {});
  // The built-in resized variants, one per valid size entry.
  Status AdjustSizes(config::Config& config);
  // Encodes picture in the settings' target format ("jpg", "png", "webp").
  Result<std::string> encToBuf(const Picture& picture,
                               const config::App& settings) const;
  // The output extension: the table value of MimeType for "originType" (""
  // when not in the table), else the target itself.
  std::string GetFileExt(config::Config& config) const;
  // Whether Preview's extension equals "." + GetFileExt, byte for byte.
  bool isSameExt(config::Config& config) const;
  // Size in bytes of ConvertedFile; fails with "文件没有转换后的文件" before
  // any output.
  Result<int64_t> GetConvertedSize() const;
  // Size minus GetConvertedSize.
  Result<int64_t> GetSavings() const;

 private:
  // One encoded output and where it goes.
  struct Rendered {
    std::string destination;
    std::string bytes;
  };
  // Resizes and encodes the variants in memory, in list order. On failure
  // `out` holds those made before it.
  Status RenderVariants(config::Config& config, std::vector<Rendered>& out);
  // Writes outputs in order, each atomically; stops at the first failure.
  static Status WriteRendered(const std::vector<Rendered>& outputs);
  // The main output at dest, after the variants: the engine's, or `bytes`
  // (encoded here when not given).
  Status WriteMain(config::Config& config, const std::string& ext,
                   const std::string& dest,
                   std::optional<Result<std::string>> bytes);
  // The output path GetDest gives for this file, under RelDir.
  std::string Dest(config::Config& config, const std::string& ext,
                   const std::string& label) const;
  // Lets `claim` rename the planned outputs and makes RelDir's folders.
  Status PrepareOutputs(config::Config& config, const ClaimOutputs& claim,
                        OutputPlan& plan) const;
  // Image, decoding Data again when intake did not keep the picture.
  Result<const Picture*> picture();
};

// JSON form of the record. Decoding matches member names exactly or apart
// from letter case, ignores unknown members, leaves absent ones unchanged and
// reads "data" as Base64; a member of the wrong kind is an error, and then
// the record may be partly filled.
Status FileFromJSON(std::string_view text, File& file);
// Compact JSON with the members in field order, "data" in Base64.
std::string FileToJSON(const File& file);

}  // namespace brevalo::image
