// One image handed over by the page (`File`), the extension table shared by
// the pipeline, and the per-file work of a conversion: decoding, resized
// variants, the main output and the measures of the result.
//
// Ownership: the FileManager owns every File in its pending list. Between
// intake and conversion a File holds where its source is and what it looked
// like (size, modification time), and at most the picture intake decoded
// within the manager's picture budget (picture_budget.h); its worker reads
// the source, and holds the bytes (Data) and decoded picture (Image) only
// while it converts. The shell context and the engine driver are borrowed;
// both outlive every File.
//
// Thread safety: a File is not shared. It is filled by the intake call that
// makes it, then touched only by the one worker that converts it. Every
// conversion step reads the one settings record it is given, so a file never
// mixes two records.
#pragma once

#include <time.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/codecs/meta/metadata.h"
#include "backend/common/file.h"
#include "backend/common/json_codec.h"
#include "backend/common/staged_file.h"
#include "backend/config/config.h"
#include "backend/formats/registry.h"
#include "backend/image/picture_budget.h"
#include "backend/originals/keeper.h"
#include "backend/picture/picture.h"
#include "base/context.h"
#include "base/error.h"

namespace brevalo::libvips {
class Libvips;
}

namespace brevalo::image {

// The extension table: file type (lower-case extension as the page sends
// it) to the extension of the output written for it when the target is
// "originType". Keys are compared exactly. Returns nullopt for a type that
// is not in the table.
std::optional<std::string_view> OutputExtension(std::string_view type);

// The output extension for target "originType": the table's value, except
// on the built-in route (`built_in`) for a type it reads but does not write
// (HEIF and HEIC, JPEG XL), whose outputs are JPEG, as phone photos usually
// end up. nullopt for a type outside the table.
std::optional<std::string_view> OriginExtension(std::string_view type,
                                                bool built_in);

// The type (registry key) a source of `type` is converted as: the format its
// first bytes `head` name (formats::ByContent) when the extension table holds
// `type`, so that a file whose name does not match its content converts as
// what it holds; else `type` itself. `head` holds at least the first
// formats::kSignatureBytes bytes of the source, or all of a shorter one.
std::string SourceType(std::string_view type, std::string_view head);

// The outputs one Write is about to make, as GetDest names them, in writing
// order: the resized variants, then the main output (absent when Write fails
// before it).
struct OutputPlan {
  std::vector<std::string> variants;
  std::optional<std::string> main;
  // Where the keep-the-source rule puts the source's bytes when the main
  // output comes out larger (set with main when the extensions match).
  std::optional<std::string> plain;
};
// Called by Write at most once, before anything is written, with every
// output of the file (not at all when there is none to write); may replace
// each path by the one to write instead (a conversion run uses it so that no
// two outputs of the run share a path). `plain` equal to `main` (as named)
// must stay equal to it. An empty function keeps the names.
using ClaimOutputs = std::function<void(OutputPlan&)>;

// How one output was written: its format, the quality given to its
// encoder and, when a visual target was searched, its SSIMULACRA 2 score
// against the source at the output's size (absent when not measured: no
// target, a format or route without the search, a picture too small to
// measure).
struct OutputLook {
  std::string format;
  int64_t quality = 0;
  std::optional<double> score;
  int encodes = 1;  // encoder runs it took (each measured, when searched)
  friend bool operator==(const OutputLook&, const OutputLook&) = default;
};

struct File {
  std::string TempCopy;  // "path": temporary copy (engine route) or ""
  // "data": the source's bytes while its worker decodes them; empty between
  // intake and conversion (a record that holds bytes is decoded from them).
  std::string Data;
  std::string Ext;     // "ext": source extension, no dot, lower case
  std::string Source;  // "preview": the source's absolute path (no preview)
  std::string ID;      // "id": the page's row id
  std::string Type;    // "type": the source's type, an extension (registry key)
  std::string Name;    // "name": base name without folder and extension
  // "relDir": the folder under the output folder where the outputs go, "/"
  // separated; "" for none. Checked at intake (rel_dir.h); not used in
  // overwrite mode.
  std::string RelDir;
  // "order": the file's place in the order the page (or the command line)
  // handed the files over; a run names outputs in this order. Absent: after
  // every file that has one, in the order of intake.
  std::optional<int64_t> Order;
  // The file's place in the queue for a core (work_slots.h), drawn when a
  // run hands it over, so that the run's files take cores in hand-over
  // order. Absent: a place taken when the file asks.
  std::optional<uint64_t> WorkTicket;
  int64_t BeforeSize = 0;  // "beforeSize"
  int64_t Size = 0;        // "size": the source's size at intake
  // The source's modification time at intake, in nanoseconds since the
  // epoch; with Size, how the worker knows the source is still the file that
  // was taken in.
  int64_t ModTime = 0;
  std::string ConvertedFile;  // "ConvertedFile": main output once written
  // Set by Write on success: every output it wrote, the variants in list
  // order and then ConvertedFile.
  std::vector<std::string> Outputs;
  bool IsConverted = false;  // "IsConverted"
  // Set by Write when the main output came out larger than the source and
  // the source's bytes were put in its place (the keep-the-source rule).
  bool Restored = false;
  // Set by Write when an output could not be brought under the settings'
  // size budget even at the lowest quality tried; the smallest result was
  // kept. OverBudgetSize: the size in bytes of the largest such output.
  bool OverBudget = false;
  int64_t OverBudgetSize = 0;
  // Set by Write on the built-in route: one entry per output it encoded,
  // in the order of Outputs (the variants, then the main output).
  std::vector<OutputLook> Looks;
  // The visual target searched (settings "look"), when one was.
  std::optional<double> LookTarget;
  // Target "best": the format Write chose for this file's outputs; empty
  // for any other target.
  std::string ChosenFormat;
  // Set by Write when an output could not be given the source's file times
  // (keepDates): the failure's text. The outputs are written all the same.
  std::string DatesFailure;
  // Set by Write when the outputs' format cannot hold a kind of metadata the
  // settings keep and the source has: "GIF holds none", "PNG holds no
  // IPTC"; empty when nothing was lost that way.
  std::string MetadataNotKept;
  // Set by Write when the source is an animation and the main output holds
  // only its first frame: the target holds no animation, the settings do
  // not keep animations, or only the first frame of the source is read
  // (APNG).
  bool FirstFrameOnly = false;
  // The decoded source (built-in route): kept from intake within the
  // picture budget, else decoded by the worker while it converts.
  std::optional<Picture> Image;
  // What a picture kept from intake holds of the budget; released with it.
  PictureBudget::Charge ImageCharge;

  shell::ShellContext* context = &shell::NullContext();
  libvips::Libvips* engine = nullptr;
  // Puts away a source that an output replaces, as the settings' "originals"
  // choose; without one such a source is replaced for good.
  originals::Keeper* keeper = nullptr;

  // Intake: opens the source at Source (a regular file, see
  // OpenRegularFile) and sets Size, BeforeSize and ModTime from it.
  Result<OpenedFile> TakeIn();
  // Intake: sets Type to the type the open source `fd` is converted as
  // (SourceType of its first bytes), on either route.
  Status Identify(int fd);
  // Intake on the built-in route: checks the open source as that route will
  // read it: a JPEG, PNG, WebP or JPEG XL by its header, a HEIF or AVIF by
  // its container (the whole file read, the image data not decoded), other
  // types of the table not at all. Then, for a type checked by its header,
  // while `keep` (may be null) has room, decodes it within a work slot and
  // keeps the picture in Image, charged to `keep`; a picture larger than
  // what is left is dropped again (its worker decodes it). Damage past a
  // header that is not decoded here is found when the worker decodes it. A type
  // outside the table fails with "不支持的文件类型：" + Type; a decode or
  // check failure with the codec's reason.
  Status CheckSource(int fd, PictureBudget* keep = nullptr);
  // Decodes Data into Image according to Type. Fails with
  // "不支持的文件类型：" + Type for a type outside the table, or with the
  // decoder's error; Image then stays absent. Types of the table that the
  // built-in route does not decode succeed with Image absent.
  Status Decode();

  // Writes every resized variant and then the main output, all following
  // `settings`, at the paths that `claim` gives them (see ClaimOutputs),
  // under RelDir when it is set (its missing folders are made). First the
  // source is opened and compared with intake: a source that is gone or
  // whose size or modification time changed fails with "the file changed
  // since it was added: NAME" (NAME its file name) before anything is
  // written. Each output is staged beside its place and moved there whole.
  //
  // Keep-the-source rule: when the main output comes out larger than the
  // source and has the source's extension and format (isSameExt, and the
  // source may stand in for it, see MayRestore), Restored is set and the
  // source's
  // plain name (in the output folder, or the source itself in overwrite
  // mode) gets the source's bytes by a file copy; a larger output that
  // would land on that name is dropped before it replaces anything. The
  // plain name is claimed with the outputs.
  //
  // A source that its main output replaces (overwrite mode, or an output
  // folder that is the source's own) is first put away by `keeper` (see
  // originals/keeper.h), and taken back when the output cannot be put in
  // its place.
  //
  // On success sets ConvertedFile (cleaned), Outputs and IsConverted; on
  // failure they keep their values and outputs already written stay.
  Status Write(const config::App& settings, const ClaimOutputs& claim = {});
  // The built-in resized variants, one per valid size entry.
  Status AdjustSizes(const config::App& settings);
  // Encodes picture in the settings' target format ("jpg", "png", "webp",
  // "avif"; "originType" as GetFileExt names it).
  Result<std::string> encToBuf(const Picture& picture,
                               const config::App& settings) const;
  // The output extension: OriginExtension of Type for "originType" (""
  // when not in the table), else the target itself.
  std::string GetFileExt(const config::App& settings) const;
  // Whether Source's extension equals "." + GetFileExt, byte for byte, and
  // the source is of that format (Type, as its bytes named it at intake).
  bool isSameExt(const config::App& settings) const;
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
  // The picture is decoded from `source` when needed (see DecodedPicture).
  // Each carries the `kept` metadata.
  Status RenderVariants(const config::App& settings, std::vector<Rendered>& out,
                        int source, const basic::meta::Blocks& kept);
  // Writes outputs in order, each atomically; stops at the first failure.
  static Status WriteRendered(const std::vector<Rendered>& outputs);
  // The built-in route's outputs of an animated source, every frame in
  // every output (animated_write.cpp); nullopt for a still source, or when
  // the outputs hold the first frame only (FirstFrameOnly is then set): the
  // still path writes them. Reads the source's bytes into Data.
  std::optional<Status> WriteIfAnimated(const config::App& settings,
                                        const ClaimOutputs& claim, int source);
  Status WriteAnimation(const config::App& settings, const ClaimOutputs& claim,
                        int source, const formats::AnimationCodec& reader,
                        const formats::AnimationCodec& writer);
  // The engine route's outputs.
  Status WriteWithEngine(const config::App& settings, const ClaimOutputs& claim,
                         int source);
  // The main output at plan.main, after the variants: `staged` holds it
  // under its temporary name (nullopt: nothing was written, as for a format
  // the engine has no save for), or `unwritten_size` gives the size of an
  // output left in memory because the rule drops it anyway. Applies the
  // keep-the-source rule.
  Status CommitMain(const config::App& settings, const OutputPlan& plan,
                    std::optional<StagedFile> staged, int source,
                    std::optional<int64_t> unwritten_size = std::nullopt);
  // `error` with the source's own path where it names the temporary copy
  // (the engine's messages name the file it read).
  Error NamingTheSource(const Error& error) const;
  // Encodes one output (main or variant): the target format, then the size
  // budget's search for lossy targets, then the kept metadata.
  Result<std::string> EncodeOutput(const Picture& picture,
                                   const config::App& settings,
                                   const basic::meta::Blocks& blocks);
  // The source's metadata for the settings' choice (nothing for "none"),
  // from the bytes `DecodedPicture` reads when it decodes, else read here.
  // Damage is logged once.
  basic::meta::Blocks KeptMetadata(const config::App& settings, int source);
  // Whether the keep-the-source rule may put the source's bytes in place of
  // a larger output: not when its location must go and the program cannot
  // take it out of the source's format.
  bool MayRestore(const config::App& settings) const;
  // The bytes the keep-the-source rule puts at `path`: the source's, without
  // location fields when the settings ask for that.
  Status RestoreSource(const config::App& settings, int source,
                       const std::string& path);
  // Commits `staged`; when it replaces the source itself (the open file
  // `source`), the keeper first puts the source away, and takes it back
  // when the commit fails.
  Status CommitOver(const config::App& settings, StagedFile& staged,
                    int source);
  // Gives `path` the source's access and modification times, as Write
  // found them, when the settings ask for it; a failure is kept in
  // DatesFailure.
  void KeepDates(const std::string& path);
  // Lossless mode (lossless_output.cpp): whether the main output is the
  // source's JPEG coefficients written again, and that output, with the
  // settings' metadata; an EXIF-rotated photo is turned upright where its
  // size allows, else it keeps its orientation tag and a warning says so.
  // A JPEG XL target (in lossless mode or by its record's lossless) takes
  // the coefficients too, turned upright where they can be and otherwise
  // with the orientation in its codestream, and no metadata.
  bool FromCoefficients(const config::App& settings) const;
  Result<std::string> LosslessJpeg(const config::App& settings, int source);
  // Lossless mode: an output in the source's own format that came out
  // larger than the source, or any output of a 16-bit PNG (decoded to 8
  // bits), becomes the source's bytes where MayRestore lets it (without
  // location fields when the settings drop them); Restored is set and the
  // log says so. A failure is left as it is.
  void NoLargerThanSource(Result<std::string>& encoded,
                          const config::App& settings, int source);
  // The visual target's search (look_output.cpp): the smallest output of
  // `format` whose score reaches `target`, or of the encoder's top quality
  // when none does; `look` gets its quality and score. A picture too small
  // to measure gets the settings' quality, unmeasured.
  Result<std::string> LookOutput(const Picture& picture,
                                 const config::App& settings,
                                 std::string_view format, double target,
                                 const basic::meta::Blocks& kept,
                                 OutputLook& look);
  // Target "best": the candidate whose main output, searched to the
  // target, is the smallest (`bytes` gets that output, with `kept`), or the
  // first candidate without a target to search.
  Result<std::string> BestFormat(const Picture& picture,
                                 const config::App& settings,
                                 const basic::meta::Blocks& kept,
                                 std::string& bytes, OutputLook& look);
  // encToBuf at another quality, carrying `kept`.
  Result<std::string> EncodeAt(const Picture& picture,
                               const config::App& settings, int64_t quality,
                               const basic::meta::Blocks& kept) const;
  // Engine route: the source's metadata for `choice` as the tool's outputs
  // keep it: `variant` with orientation 1 (the tool turns a variant
  // upright), `main` with orientation 1 only where the source's container
  // turns the pixels; `turn` when the pixels are stored turned by an EXIF
  // orientation the tool does not apply and the built-in decoder does.
  // Damage is logged once.
  struct EngineBlocks {
    basic::meta::Blocks main;
    basic::meta::Blocks variant;
    bool turn = false;
  };
  EngineBlocks EngineKeeps(std::string_view source, basic::meta::Choice choice);
  // The source decoded upright by the built-in codec of `format`, as a
  // lossless PNG temporary file for the tool, with `kept` in it.
  Result<std::string> UprightCopy(const formats::Format& format,
                                  std::string_view source,
                                  const basic::meta::Blocks& kept);
  // Replaces the metadata of the written output at `path` by `kept`.
  Status RewriteMetadata(const std::string& path,
                         const basic::meta::Blocks& kept);
  // The source's bytes: Data when it holds them, else read from `source`.
  Result<std::string> SourceBytes(int source) const;
  // The output path the naming rule gives for this file, under RelDir.
  std::string Dest(const config::App& settings, const std::string& ext,
                   const std::string& label) const;
  // Adds the source's plain name when the rule may need it, lets `claim`
  // rename the planned outputs and makes RelDir's folders.
  Status PrepareOutputs(const config::App& settings, const ClaimOutputs& claim,
                        OutputPlan& plan) const;
  // The source at Source, checked against intake's size and time.
  Result<OpenedFile> OpenSource() const;
  // Image, decoding it when absent: from Data when it holds bytes, else
  // from the open source `source` (-1: none), whose bytes are read, decoded
  // and dropped again.
  // `on_bytes`, when given, sees the source's bytes when they are read here.
  Result<const Picture*> DecodedPicture(
      int source, const std::function<void(std::string_view)>& on_bytes = {});

  // Where the last search of this file's visual target ended (an index of
  // QualitySteps), where the next output's search starts.
  std::optional<size_t> look_hint_;
  // The source's access and modification times, taken by Write when the
  // settings keep them.
  std::optional<std::array<struct timespec, 2>> source_times_;
};

// JSON form of the record, by the table-driven codec (common/json_codec.h)
// over the rows below. Decoding matches member names exactly or apart from
// letter case, ignores unknown members, leaves absent ones unchanged and
// reads "data" as Base64; a member of the wrong kind is an error (the
// others are still taken); JSON null is an empty description.
Status FileFromJSON(std::string_view text, File& file);
// Compact JSON with the members in field order, "data" in Base64.
std::string FileToJSON(const File& file);

}  // namespace brevalo::image

namespace brevalo::json {

template <>
struct JsonSchema<image::File> {
  using F = image::File;
  static constexpr std::string_view kName = "File";
  static constexpr auto kFields = std::make_tuple(
      JsonField<F, std::string>{"path", &F::TempCopy},
      JsonField<F, std::string>{"data", &F::Data, kAlwaysWrite, kBase64},
      JsonField<F, std::string>{"ext", &F::Ext},
      JsonField<F, std::string>{"preview", &F::Source},
      JsonField<F, std::string>{"id", &F::ID},
      JsonField<F, std::string>{"type", &F::Type},
      JsonField<F, std::string>{"name", &F::Name},
      JsonField<F, std::string>{"relDir", &F::RelDir},
      JsonField<F, std::optional<int64_t>>{"order", &F::Order},
      JsonField<F, int64_t>{"beforeSize", &F::BeforeSize},
      JsonField<F, int64_t>{"size", &F::Size},
      JsonField<F, std::string>{"ConvertedFile", &F::ConvertedFile},
      JsonField<F, bool>{"IsConverted", &F::IsConverted});
};

}  // namespace brevalo::json
