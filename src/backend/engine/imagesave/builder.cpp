#include "backend/engine/imagesave/builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "backend/codecs/meta/metadata.h"

namespace brevalo::imagesave {

std::string FormatNumber(int64_t value) { return fmt::format("{}", value); }

std::string FormatReal(double value) {
  // Fixed notation of the largest double takes 309 digits.
  std::array<char, 400> buf;
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                 std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  return std::string(buf.data(), end);
}

std::string FormatReal6(double value) { return fmt::format("{:.6f}", value); }

void AppendOption(std::string_view name, ToolForm form, const void* value,
                  std::string_view help, std::vector<std::string>& args) {
  if (help.find(name) == std::string_view::npos) return;
  std::string flag = fmt::format("--{}", name);
  switch (form) {
    case ToolForm::kNone:
      return;
    case ToolForm::kNumber:
      args.push_back(std::move(flag));
      args.push_back(FormatNumber(*static_cast<const int64_t*>(value)));
      return;
    case ToolForm::kReal:
      args.push_back(std::move(flag));
      args.push_back(FormatReal(*static_cast<const double*>(value)));
      return;
    case ToolForm::kReal6:
      args.push_back(std::move(flag));
      args.push_back(FormatReal6(*static_cast<const double*>(value)));
      return;
    case ToolForm::kSwitch:
      if (*static_cast<const bool*>(value)) args.push_back(std::move(flag));
      return;
    case ToolForm::kText: {
      const auto& text = *static_cast<const std::string*>(value);
      if (text.empty()) return;
      args.push_back(std::move(flag));
      args.push_back(text);
      return;
    }
  }
}

std::string Builder::Cached() {
  std::lock_guard lock(mu_);
  return optional_content_;
}

std::string Builder::HelpText(const std::string& tool) {
  if (std::string text = Cached(); !text.empty()) return text;
  if (tool.empty()) {
    env_.ctx.Info(format_.help_failure_log);
    return "";
  }
  // Wait for a tool slot, then look again: another worker may have filled
  // the cache while this one waited.
  libvips::ToolGate::Slot slot(env_.tool);
  if (std::string text = Cached(); !text.empty()) return text;
  libvips::RunResult run =
      env_.tool.RunHeld(slot, tool, {std::string(format_.save_operation)});
  if (!run.status) {
    env_.ctx.Info(format_.help_failure_log);
    return "";
  }
  std::lock_guard lock(mu_);
  optional_content_ = run.output;
  return run.output;
}

bool Builder::HasPages(const std::string& tool, const std::string& source) {
  // With no tool path, "header" alone would be looked up on the search path.
  libvips::RunResult run =
      tool.empty() ? libvips::RunResult{"", Fail("driver: no tool path is set")}
                   : env_.tool.Run(tool + "header", {source, "-a"});
  if (!run.status) {
    env_.ctx.Info("【检查】isAnimatedWebp 失败");
    return false;
  }
  env_.ctx.Info("【检查】是否为动图...");
  env_.ctx.Info("【检查】是否为动图..." + run.output);
  return run.output.find("n-pages: 0") == std::string::npos &&
         run.output.find("n-pages") != std::string::npos;
}

Builder::MetadataArgs Builder::Metadata(const config::App& settings,
                                        std::string_view) {
  using basic::meta::Choice;
  const Choice choice =
      basic::meta::ParseChoice(settings.Metadata).value_or(Choice::kNone);
  MetadataArgs out;
  // "none" leaves the save exactly as the format's own record asks.
  if (choice == Choice::kNone) return out;
  const bool cleanable = format_.rewritable;
  const bool has_keep =
      HelpText(settings.LibvipsCmdPath).find("keep") != std::string::npos;
  if (choice == Choice::kNoLocation && !cleanable) {
    // No location can be removed from this output afterwards: it keeps
    // nothing the tool can leave out.
    out.options = has_keep ? std::vector<std::string>{"--keep", "icc"}
                           : std::vector<std::string>{"--strip"};
    out.suffix = has_keep ? "[keep=icc]" : "[strip]";
    return out;
  }
  out.remove_location = choice == Choice::kNoLocation;
  // Keeping everything is the tool's default; only a tool that knows
  // `keep` is told so, over the record's own value.
  if (has_keep) {
    out.options = {"--keep", "all"};
    out.suffix = "[keep=all]";
  }
  return out;
}

void Builder::ApplyMetadata(const MetadataArgs& metadata,
                            std::vector<std::string>& args) {
  if (metadata.options.empty()) return;
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--keep" || args[i] == "--strip") {
      args.erase(
          args.begin() + ptrdiff_t(i),
          args.begin() + ptrdiff_t(std::min(
                             args.size(), i + (args[i] == "--keep" ? 2 : 1))));
    } else {
      ++i;
    }
  }
  args.insert(args.end(), metadata.options.begin(), metadata.options.end());
}

std::vector<std::string> Builder::Arguments(const config::App& settings,
                                            const std::string& source,
                                            const std::string& destination) {
  const std::string& tool = settings.LibvipsCmdPath;
  env_.ctx.Info(format_.convert_log);
  std::string help = HelpText(tool);
  // All frames of an animated source; a still JPEG or PNG has no "n" load
  // option and the tool would refuse the suffix.
  std::string source_arg = source;
  if (format_.pages == formats::Pages::kWhenPaged && HasPages(tool, source)) {
    source_arg += kAllPages;
  }
  std::vector<std::string> args{std::string(format_.save_operation),
                                std::move(source_arg), destination};
  write_(settings, help, args);
  return args;
}

}  // namespace brevalo::imagesave
