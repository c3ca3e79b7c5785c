#include "cli/plan.h"

#include <glib.h>

#include "backend/image/file.h"
#include "backend/image/output_claims.h"
#include "backend/look/target.h"
#include "cli/conversion.h"

namespace brevalo::cli {
namespace {

// The extension of the main output for a source of type `type`; for target
// "best", which the search decides, the first candidate's.
std::string OutputExt(const config::App& settings, const std::string& type) {
  if (settings.Target == look::kBestFormat) {
    auto candidates = look::ParseCandidates(settings.Candidates);
    return candidates ? std::string(candidates->front()) : "";
  }
  if (settings.Target != "originType") return settings.Target;
  return std::string(
      image::OriginExtension(type, settings.LibvipsCmdPath.empty())
          .value_or(""));
}

// The size label a variant of `input` gets: the built-in route names it by
// the size it resolves from the source's aspect ratio ("" when the source
// does not decode or the entry is invalid), the engine by the entry itself.
std::string VariantLabel(const Input& input, const config::Size& size,
                         const config::App& settings) {
  if (!settings.LibvipsCmdPath.empty() || (size.Width > 0 && size.Height > 0)) {
    return size.String();
  }
  if (size.Width <= 0 && size.Height <= 0) return "";
  image::File file;
  file.Type = TypeOf(input);
  gchar* data = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(input.path.c_str(), &data, &length, nullptr)) {
    return "";
  }
  file.Data.assign(data, length);
  g_free(data);
  if (!file.Decode() || !file.Image) return "";
  const double ratio = double(file.Image->width) / file.Image->height;
  config::Rect resolved = size;
  if (size.Width > 0) {
    resolved.Height = static_cast<int64_t>(size.Width / ratio);
  } else {
    resolved.Width = static_cast<int64_t>(size.Height * ratio);
  }
  return resolved.String();
}

}  // namespace

std::vector<std::vector<std::string>> PlanOutputs(
    const config::Config& config, const std::vector<Input>& inputs) {
  std::shared_ptr<const config::App> settings = config.Settings();
  std::vector<std::string> sources;
  for (const Input& input : inputs) sources.push_back(input.path);
  // The names are claimed as a run claims them, in command-line order.
  image::OutputClaims claims(sources);
  std::vector<std::vector<std::string>> plan(inputs.size());
  for (size_t turn = 0; turn < inputs.size(); ++turn) {
    const Input& input = inputs[turn];
    claims.Begin(turn);
    if (Problem(input, *settings).empty()) {
      const std::string ext = OutputExt(*settings, TypeOf(input));
      auto dest = [&](const std::string& label) {
        return claims.Claim(turn, config.GetDestUnder(input.rel_dir, input.name,
                                                      ext, label, input.path));
      };
      for (const config::Size& size : settings->Sizes) {
        const std::string label = VariantLabel(input, size, *settings);
        if (!label.empty()) plan[turn].push_back(dest(label));
      }
      plan[turn].push_back(dest(""));
    }
    claims.End(turn);
  }
  return plan;
}

}  // namespace brevalo::cli
