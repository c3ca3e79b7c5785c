#include "backend/image/file.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "backend/common/failure_code.h"
#include "backend/common/json_codec.h"
#include "backend/common/path.h"
#include "backend/formats/registry.h"
#include "backend/image/work_slots.h"
#include "backend/look/target.h"

namespace brevalo::image {
namespace {

// What intake reads of a PNG or WebP source to check its header.
constexpr int64_t kHeaderBytes = 64 * 1024;

// Nanoseconds since the epoch as one number, so that two times compare with ==: 2 s and 5 ns give
// 2000000005.
int64_t ModTimeOf(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Up to `length` bytes of the open file `fd` from its start.
Result<std::string> ReadAt(int fd, const std::string& path, int64_t length) {
  // A negative length counts as zero and reads nothing.
  std::string bytes(size_t(std::max<int64_t>(length, 0)), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    // pread takes its own offset and leaves the descriptor's position alone, so one descriptor can
    // be read from the start again, as CheckSource does. It may return fewer bytes than asked for,
    // hence the loop.
    ssize_t n =
        pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Error::FromErrno("read " + path, errno));
    // The file ended early, which is no error: asking for 65536 bytes of a 100-byte file gives
    // 100, once the resize below has cut off the zero filling.
    if (n == 0) break;
    done += size_t(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

// Doubles as the test for a supported type. Aliases become the row's name ("jpeg" gives "jpg"),
// and the view points into the registry's static table.
std::optional<std::string_view> OutputExtension(std::string_view type) {
  const formats::Format* format = formats::ByExtension(type);
  if (format == nullptr || format->decode == formats::Route::kNone) {
    return std::nullopt;
  }
  return format->name;
}

// With built_in set, a format that the built-in codecs read but do not write becomes "jpg": "heic"
// is first named "heif", then turned into "jpg", and "tiff" and "jxl" go the same way. "gif" stays
// "gif", since its decode route is the engine.
std::optional<std::string_view> OriginExtension(std::string_view type,
                                                bool built_in) {
  auto ext = OutputExtension(type);
  if (!built_in || !ext) return ext;
  // A format the built-in route reads but only the engine writes becomes a
  // JPEG.
  const formats::Format* format = formats::ByName(*ext);
  if (format->decode == formats::Route::kBuiltIn &&
      format->encode != formats::Route::kBuiltIn) {
    return "jpg";
  }
  return ext;
}

std::string SourceType(std::string_view type, std::string_view head) {
  const formats::Format* content =
      OutputExtension(type) ? formats::ByContent(head) : nullptr;
  return std::string(content != nullptr ? content->name : type);
}

Status FileFromJSON(std::string_view text, File& file) {
  auto parsed = json::Parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->is_null()) return {};
  return json::DecodeInto(*parsed, file);
}

std::string FileToJSON(const File& file) {
  // Texts and integers always encode.
  return json::Encode(file).value_or("");
}

Status File::Decode() {
  auto ext = OutputExtension(Type);
  if (!ext) return Fail("不支持的文件类型：" + Type);
  const formats::BuiltInCodec* codec = formats::ByName(*ext)->codec;
  if (codec == nullptr) return {};  // the engine's formats: nothing to decode
  Result<Picture> decoded = codec->decode(Data);
  if (!decoded) return Fail(CodedUnlessNamed(decoded.error(), code::kDamaged));
  Image = std::move(*decoded);
  return {};
}

Result<OpenedFile> File::TakeIn() {
  auto source = OpenRegularFile(Source);
  if (!source) return Fail(Coded(source.error(), code::kUnreadable));
  struct stat st;
  if (fstat(source->fd.get(), &st) != 0) {
    return Fail(Error::FromErrno("stat " + Source, errno)
                    .WithCode(std::string(code::kUnreadable)));
  }
  Size = BeforeSize = source->size;
  ModTime = ModTimeOf(st);
  return source;
}

Status File::Identify(int fd) {
  auto head = ReadAt(fd, Source, int64_t(formats::kSignatureBytes));
  if (!head) return Fail(Coded(head.error(), code::kUnreadable));
  Type = SourceType(Type, *head);
  return {};
}

Status File::CheckSource(int fd, PictureBudget* keep) {
  auto ext = OutputExtension(Type);
  if (!ext) return Fail("不支持的文件类型：" + Type);
  const formats::BuiltInCodec* codec = formats::ByName(*ext)->codec;
  if (codec == nullptr) return {};
  if (codec->check_reads == formats::CheckReads::kWhole) {
    // A container whose boxes may sit anywhere (HEIF), within a work slot
    // so that a batch handed over at once reads one file per core at a
    // time.
    WorkSlot slot;
    auto bytes = ReadAt(fd, Source, Size);
    if (!bytes) return Fail(Coded(bytes.error(), code::kUnreadable));
    Status valid = codec->check(*bytes);
    if (!valid) return Fail(CodedUnlessNamed(valid.error(), code::kDamaged));
    return {};
  }
  auto head = ReadAt(fd, Source, kHeaderBytes);
  if (!head) return Fail(Coded(head.error(), code::kUnreadable));
  Status valid = codec->check(*head);
  if (!valid && codec->check_reads == formats::CheckReads::kHeadThenWhole &&
      int64_t(head->size()) < Size) {
    // The header sits behind larger boxes: the whole file is read.
    auto bytes = ReadAt(fd, Source, Size);
    if (!bytes) return Fail(Coded(bytes.error(), code::kUnreadable));
    valid = codec->check(*bytes);
  }
  if (!valid) return Fail(CodedUnlessNamed(valid.error(), code::kDamaged));
  if (keep == nullptr || !keep->HasRoom()) return {};
  // Decided under the slot: a batch handed over at once would otherwise
  // find room in every intake before the first had charged it.
  WorkSlot slot;
  if (!keep->HasRoom()) return {};
  auto bytes = ReadAt(fd, Source, Size);
  if (!bytes) return Fail(Coded(bytes.error(), code::kUnreadable));
  Result<Picture> decoded = codec->decode(*bytes);
  if (!decoded) return Fail(CodedUnlessNamed(decoded.error(), code::kDamaged));
  if (auto charge = keep->Take(decoded->pixels.capacity() +
                               decoded->icc_profile.capacity())) {
    Image = std::move(*decoded);
    ImageCharge = std::move(*charge);
  }
  return {};
}

Result<OpenedFile> File::OpenSource() const {
  auto changed = [&] {
    return Error("the file changed since it was added: " + BaseName(Source))
        .WithCode(std::string(code::kChanged));
  };
  auto source = OpenRegularFile(Source);
  if (!source) return Fail(changed());
  struct stat st;
  if (fstat(source->fd.get(), &st) != 0 || source->size != Size ||
      ModTimeOf(st) != ModTime) {
    return Fail(changed());
  }
  return source;
}

Result<std::string> File::SourceBytes(int source) const {
  if (!Data.empty()) return Data;
  return ReadAt(source, Source, Size);
}

Result<const Picture*> File::DecodedPicture(
    int source, const std::function<void(std::string_view)>& on_bytes) {
  if (!Image && Data.empty() && source >= 0 && OutputExtension(Type)) {
    auto bytes = ReadAt(source, Source, Size);
    if (!bytes) return Fail(Coded(bytes.error(), code::kUnreadable));
    Data = std::move(*bytes);
    if (on_bytes) on_bytes(Data);
    Status decoded = Decode();
    // The picture is what the outputs are made from. Assigning an empty
    // string would keep the buffer; swapping gives it back.
    std::string().swap(Data);
    if (!decoded) return std::unexpected(decoded.error());
  } else if (!Image && !Data.empty()) {
    if (on_bytes) on_bytes(Data);
    if (auto st = Decode(); !st) return std::unexpected(st.error());
  }
  if (!Image) {
    return Fail(
        Error(fmt::format("没有可转换的图像：{} (type \"{}\")", Name, Type))
            .WithCode(std::string(code::kNeedsEngine)));
  }
  return &*Image;
}

std::string File::GetFileExt(const config::App& settings) const {
  if (settings.Target == look::kBestFormat) {
    // Before Write has chosen (and on the engine route): the first.
    if (!ChosenFormat.empty()) return ChosenFormat;
    auto candidates = look::ParseCandidates(settings.Candidates);
    return candidates ? std::string(candidates->front()) : "webp";
  }
  if (settings.Target != "originType") return settings.Target;
  return std::string(
      OriginExtension(Type, settings.LibvipsCmdPath.empty()).value_or(""));
}

bool File::isSameExt(const config::App& settings) const {
  std::string source_ext;
  for (size_t i = Source.size(); i > 0; --i) {
    char c = Source[i - 1];
    if (c == '/') break;
    if (c == '.') {
      source_ext = Source.substr(i - 1);
      break;
    }
  }
  context->Debug("【大小调整】文件扩展名：" + source_ext);
  // A file named after another format holds other bytes than the output's
  // format: its bytes never stand in for the output.
  const std::string ext = GetFileExt(settings);
  const formats::Format* format = formats::ByExtension(ext);
  bool same = source_ext == "." + ext &&
              (format == nullptr || OutputExtension(Type) == format->name);
  context->Debug(fmt::format("【大小调整】是否相同?: {}", same));
  return same;
}

// Asks the disk at each call, so the answer is the output's present size. Fails while
// ConvertedFile is still empty.
Result<int64_t> File::GetConvertedSize() const {
  if (ConvertedFile.empty()) return Fail("文件没有转换后的文件");
  struct stat st;
  if (::stat(ConvertedFile.c_str(), &st) != 0) {
    return Fail(Error::FromErrno("stat " + ConvertedFile, errno));
  }
  return int64_t(st.st_size);
}

Result<int64_t> File::GetSavings() const {
  auto size = GetConvertedSize();
  if (!size) return std::unexpected(size.error());
  // Negative when the output is larger: 1000 bytes in and 1200 out give -200, which lowers the
  // total that Convert adds up.
  return Size - *size;
}

}  // namespace brevalo::image
