#include "backend/engine/libvips.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "backend/codecs/meta/metadata.h"
#include "backend/common/failure_code.h"
#include "backend/common/file.h"
#include "backend/common/staged_file.h"
#include "backend/engine/builders.h"
#include "backend/engine/process.h"
#include "backend/formats/registry.h"

namespace brevalo::libvips {

namespace {

// A side of a thumbnail box that never constrains.
constexpr std::string_view kUnbounded = "10000000";

// Zero or a negative value means the side is not limited: a 300x0 request becomes width 300 with a
// height of 10000000, so the width alone decides the scale.
std::string Side(int64_t value) {
  return value > 0 ? fmt::format("{}", value) : std::string(kUnbounded);
}

// One space, then each argument followed by one space.
std::string CommandText(const std::vector<std::string>& args) {
  std::string text = " ";
  for (const auto& a : args) text += a + " ";
  return text;
}

// Slashes could lead the temporary file's name into another directory, and the tool reads a
// bracketed tail of a file name as options. The explicit length 5 keeps the final NUL in the
// searched set; without it the view would end before that character.
bool SafeExtension(const std::string& ext) {
  if (ext == "." || ext == "..") return false;
  return ext.find_first_of(std::string_view("/\\[]\0", 5)) == std::string::npos;
}

// Rewrites the staged output at path in place without its location
// fields; a damaged block is left out and logged.
Status RemoveLocationFrom(shell::ShellContext& log, const std::string& path) {
  auto bytes = ReadFile(path);
  if (!bytes) return Fail(bytes.error());
  std::string damage;
  auto cleaned = basic::meta::RemoveLocation(*bytes, &damage);
  if (!cleaned) return Fail(cleaned.error());
  if (!damage.empty()) {
    log.Warning(fmt::format("metadata of {}: {}; left out", path, damage));
  }
  // Nothing was removed, so the staged file already holds the right bytes and is not truncated and
  // written again.
  if (*cleaned == *bytes) return {};
  // The staged file is rewritten in place: it stays the file its owner
  // commits.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return Fail(Error::FromErrno("open " + path, errno));
  return WriteAll(fd.get(), *cleaned, path);
}

}  // namespace

Libvips::Libvips(config::Config& config)
    : Libvips(config, std::make_shared<SpawnProcessRunner>()) {}

// The runner is shared: gate_ uses it for thumbnails and conversions, while runner_ lets
// CheckVipsVersion run the tool directly.
Libvips::Libvips(config::Config& config, std::shared_ptr<ProcessRunner> runner,
                 std::size_t max_processes)
    : config_(config),
      ctx_(&shell::NullContext()),
      runner_(runner),
      gate_(std::make_unique<ToolGate>(std::move(runner), max_processes)) {}

// Defined here, where Builders and ToolGate are complete types, as destroying their unique_ptr
// owners requires.
Libvips::~Libvips() = default;

// A null context becomes the null one, so the builders can hold a plain reference. Since they keep
// that reference, the context must outlive them. Another call replaces the builders, and their
// cached help texts go with them.
Status Libvips::OnStartup(shell::ShellContext* ctx) {
  if (ctx == nullptr) ctx = &shell::NullContext();
  ctx_ = ctx;
  builders_ = std::make_unique<Builders>(imagesave::Env{config_, *ctx, *gate_});
  return {};
}

std::string Libvips::ToolPath() const {
  return config_.Settings()->LibvipsCmdPath;
}

std::string Libvips::CheckVipsExist() {
  // Searches PATH and does not look at the configured tool path. GLib allocates the result, so it
  // is copied into a string and released with g_free.
  gchar* found = g_find_program_in_path("vips");
  if (found == nullptr) {
    ctx().Info("vips not found");
    return "";
  }
  std::string path = found;
  g_free(found);
  return path;
}

// Runs outside the gate, so it does not wait for a tool slot, and has its own time limit instead.
// An empty tool path is turned into a failed run without starting a process. The output is
// returned even when the run failed.
std::string Libvips::CheckVipsVersion() {
  std::string tool = ToolPath();
  RunResult run = tool.empty()
                      ? RunResult{"", Fail("driver: no tool path is set")}
                      : runner_->Run(tool, {"-v"},
                                     {.time = kVersionCheckLimit, .stop = {}});
  if (!run.status) ctx().Info("vips not found:" + tool);
  return run.output;
}

// With no tool configured the result is a success holding an empty path, not an error, so a caller
// must check for both.
Result<std::string> Libvips::CreateTempFile(const std::string& bytes,
                                            const std::string& ext) {
  if (ToolPath().empty()) {
    ctx().Info("vips not found");
    return "";
  }
  return MakeTempFile(
      ext, [&](int fd) { return WriteAll(fd, bytes, "temporary file"); });
}

// Takes the tool path from the given settings record rather than the current one. As in
// CreateTempFile, a missing tool gives an empty path, not an error.
Result<std::string> Libvips::CreateTempCopy(const config::App& settings, int fd,
                                            const std::string& ext) {
  if (settings.LibvipsCmdPath.empty()) {
    ctx().Info("vips not found");
    return "";
  }
  return MakeTempFile(ext, [&](int out) -> Status {
    if (auto copied = CopyAll(fd, out, "temporary file"); !copied) {
      return Fail(copied.error());
    }
    return {};
  });
}

// Creates a unique file, lets fill write its content, then renames it to carry the extension:
// brevalo.A1B2C3 with "png" becomes brevalo.A1B2C3.png. fill must leave the descriptor open, as it
// is closed here. On success the file stays on disk and the caller has to remove it; each failure
// after creation unlinks it.
Result<std::string> Libvips::MakeTempFile(
    const std::string& ext, const std::function<Status(int fd)>& fill) {
  ctx().Info("【创建临时文件】ext:" + ext);
  if (!SafeExtension(ext)) {
    return Fail(fmt::format("driver: refusing file extension \"{}\"", ext));
  }

  gchar* created = nullptr;
  GError* error = nullptr;
  int fd = g_file_open_tmp("brevalo.XXXXXX", &created, &error);
  if (fd < 0) {
    // The message belongs to the GError, so it is copied before the error is freed.
    std::string text = error->message;
    g_error_free(error);
    ctx().Info("【创建临时文件】创建失败:" + text);
    return Fail(text);
  }
  std::string path = created;
  g_free(created);

  // A copy that cannot be finished is removed again.
  Status written = fill(fd);
  // close comes first in the condition so that it runs even after a failed fill. Its own error,
  // which can report a delayed write failure, is kept only when fill succeeded, so the first cause
  // is not overwritten.
  if (close(fd) != 0 && written) {
    written = Fail(Error::FromErrno("close temporary file", errno));
  }
  if (!written) {
    g_unlink(path.c_str());
    return Fail(written.error());
  }

  std::string renamed = path + "." + ext;
  ctx().Info("【创建临时文件】newname:" + renamed);
  if (g_rename(path.c_str(), renamed.c_str()) != 0) {
    // errno is captured before the unlink and the log call, either of which could change it.
    Error err = Error::FromErrno("rename temporary file", errno);
    g_unlink(path.c_str());
    ctx().Info("【创建临时文件】重命名失败" + err.text());
    return Fail(err);
  }
  return renamed;
}

std::string Libvips::ThumbnailSource(const std::string& tool,
                                     const std::string& source,
                                     const std::string& target, bool crop) {
  // GIF and WebP outputs keep every frame of a source that has pages; the
  // load option would make the tool fail on a JPEG or PNG. The tool crops an
  // animation as one tall strip of frames, so a cropped variant is made from
  // the first frame alone.
  imagesave::Builder* builder = builders_->For(target);
  // The cheap tests come first because HasPages starts a process. For a paged source, "a.gif"
  // becomes "a.gif[n=-1]"; a target without a builder leaves the source as it is.
  if (!crop && builder != nullptr &&
      builder->format().pages == formats::Pages::kWhenPaged &&
      builder->HasPages(tool, source)) {
    return source + std::string(imagesave::kAllPages);
  }
  return source;
}

Status Libvips::GeneImageThumbnail(const std::string& source,
                                   const std::string& destination,
                                   const std::string& target, int64_t width,
                                   int64_t height, int64_t strategy) {
  // The settings are read once here, so the whole thumbnail works from a single record.
  return Thumbnail(*config_.Settings(), source, destination, target, width,
                   height, strategy);
}

namespace {

// Whether a line the tool printed is one of GLib's log lines
// ("(vips:1234): VIPS-WARNING **: 21:49:04.418: not enough data").
bool IsLogLine(std::string_view line) {
  return line.starts_with('(') && line.find("): ") != std::string_view::npos &&
         line.find(" **: ") != std::string_view::npos;
}

// The message of a GLib log line, without its origin, level and time.
std::string_view LogMessage(std::string_view line) {
  line.remove_prefix(line.find(" **: ") + 5);
  // "21:49:04.418: "
  if (const size_t at = line.find(": ");
      at != std::string_view::npos && at <= 12 &&
      line.substr(0, at).find_first_not_of("0123456789:.") ==
          std::string_view::npos) {
    line.remove_prefix(at + 2);
  }
  return line;
}

// What the tool said about its failure: its error lines (the last few,
// joined by "; "), or, when it printed only log lines, the last log line's
// message; "" when it printed nothing.
std::string ToolSaid(std::string_view output) {
  constexpr size_t kLines = 4;
  std::vector<std::string_view> lines;
  std::string_view last_log;
  while (!output.empty()) {
    const size_t end = std::min(output.find('\n'), output.size());
    std::string_view line = output.substr(0, end);
    output.remove_prefix(std::min(end + 1, output.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    if (IsLogLine(line)) {
      last_log = LogMessage(line);
    } else {
      lines.push_back(line);
    }
  }
  if (lines.empty()) return std::string(last_log);
  std::string said;
  for (size_t i = lines.size() > kLines ? lines.size() - kLines : 0;
       i < lines.size(); ++i) {
    if (!said.empty()) said += "; ";
    said += lines[i];
  }
  return said;
}

// The tool's failure as a user reads it: what the tool printed (its exit
// status when it printed nothing), with the output's own name where the
// tool named the staged file it was writing.
Error ToolFailure(const RunResult& run, const StagedFile& out,
                  const std::string& destination) {
  std::string text = ToolSaid(run.output);
  if (text.empty()) text = run.status.error().text();
  const std::string& staged = out.path();
  for (size_t at = 0;
       !staged.empty() && (at = text.find(staged, at)) != std::string::npos;
       at += destination.size()) {
    text.replace(at, staged.size(), destination);
  }
  return Error(std::move(text)).WithCode(std::string(code::kEngineFailed));
}

}  // namespace

Status Libvips::Thumbnail(const config::App& settings,
                          const std::string& source,
                          const std::string& destination,
                          const std::string& target, int64_t width,
                          int64_t height, int64_t strategy) {
  shell::ShellContext& log = ctx();
  log.Info("【调整】path:" + source);
  log.Info("【调整】dest:" + destination);
  log.Info(fmt::format("【调整】width:{}", width));
  log.Info(fmt::format("【调整】height:{}", height));
  log.Info(fmt::format("【调整】strategy:{}", strategy));
  if (width <= 0 && height <= 0) {
    return Fail(fmt::format("driver: invalid size {}x{}", width, height));
  }
  if (builders_ == nullptr) return Fail("driver: not started");
  const std::string& tool = settings.LibvipsCmdPath;
  if (tool.empty()) return Fail("driver: no tool path is set");

  // Fill and smart crop cut to the exact box only when both sides are set;
  // fit never enlarges.
  bool crop = width > 0 && height > 0 &&
              (strategy == config::kFill || strategy == config::kSmartCrop);
  std::vector<std::string> size_options;
  if (crop) {
    size_options = {"--crop",
                    strategy == config::kFill ? "centre" : "attention"};
  } else if (strategy == config::kFit) {
    size_options = {"--size", "down"};
  }

  std::string source_arg = ThumbnailSource(tool, source, target, crop);
  Result<StagedFile> out = StagedFile::Create(destination, kOutputMode);
  if (!out) return Fail(out.error());

  // The variant's metadata as the main output's: save options in the
  // output's name.
  imagesave::Builder::MetadataArgs metadata;
  if (imagesave::Builder* builder = formats::EngineWritable(target) != nullptr
                                        ? builders_->For(target)
                                        : nullptr) {
    metadata = builder->Metadata(settings, target);
  }
  std::vector<std::string> args{
      "thumbnail", source_arg, out->path() + metadata.suffix,
      Side(width), "--height", Side(height)};
  args.insert(args.end(), size_options.begin(), size_options.end());
  RunResult run = gate_->Run(tool, args);
  if (!run.status) return Fail(ToolFailure(run, *out, destination));
  if (metadata.remove_location) {
    if (Status st = RemoveLocationFrom(ctx(), out->path()); !st) return st;
  }
  return out->Commit();
}

Status Libvips::ConvertFileToTargetFormat(const std::string& source,
                                          const std::string& target,
                                          const std::string& destination) {
  auto out = ConvertStaged(*config_.Settings(), source, target, destination);
  if (!out) return Fail(out.error());
  // An empty optional means the engine does not write this format. That counts as success here,
  // although no output was made.
  if (!*out) return {};
  if (Status done = (*out)->Commit(); !done) {
    ctx().Info("【转换】失败: " + done.error().text());
    return done;
  }
  return {};
}

Result<std::optional<StagedFile>> Libvips::ConvertStaged(
    const config::App& settings, const std::string& source,
    const std::string& target, const std::string& destination) {
  shell::ShellContext& log = ctx();
  log.Info("【转换】临时路径: " + source);
  log.Info("【转换】保存路径: " + destination);
  log.Info("【转换】文件类型: " + target);

  const bool writable = formats::EngineWritable(target) != nullptr;
  imagesave::Builder* builder =
      writable && builders_ != nullptr ? builders_->For(target) : nullptr;
  if (builder == nullptr) {
    if (writable) return Fail("driver: not started");
    log.Info("【转换】未知格式...");
    return std::nullopt;
  }
  const std::string& tool = settings.LibvipsCmdPath;
  if (tool.empty()) {
    Error err("driver: no tool path is set");
    log.Info("【转换】失败: " + err.text());
    return Fail(err);
  }

  Result<StagedFile> out = StagedFile::Create(destination, kOutputMode);
  if (!out) {
    log.Info("【转换】失败: " + out.error().text());
    return Fail(out.error());
  }
  std::vector<std::string> args =
      builder->Arguments(settings, source, out->path());
  const imagesave::Builder::MetadataArgs metadata =
      builder->Metadata(settings, target);
  imagesave::Builder::ApplyMetadata(metadata, args);
  log.Info("【转换】执行命令: " + CommandText(args));
  RunResult run = gate_->Run(tool, args);
  if (!run.status) {
    Error failure = ToolFailure(run, *out, destination);
    log.Info("【转换】失败: " + failure.text());
    return Fail(failure);
  }
  if (metadata.remove_location) {
    if (Status st = RemoveLocationFrom(ctx(), out->path()); !st) {
      log.Info("【转换】失败: " + st.error().text());
      return Fail(st.error());
    }
  }
  return std::optional<StagedFile>(std::move(*out));
}

}  // namespace brevalo::libvips
