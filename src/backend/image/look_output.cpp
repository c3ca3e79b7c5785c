// The visual target's outputs: each output's quality searched for the
// smallest file whose SSIMULACRA 2 score reaches the target, and target
// "best", the candidate format whose output is the smallest.

#include <fmt/format.h>

#include <cmath>

#include "backend/codecs/meta/metadata.h"
#include "backend/formats/registry.h"
#include "backend/image/file.h"
#include "backend/image/look_fields.h"
#include "backend/image/quality_search.h"
#include "backend/image/resize.h"
#include "backend/look/ssimulacra2.h"
#include "backend/look/target.h"

namespace brevalo::image {

namespace meta = basic::meta;

namespace {

// Pictures are measured at most this large: a larger one (and each of its
// encoded outputs) is reduced to its size halved until it fits, so that the
// measure's memory and time stay bounded whatever the source.
constexpr int64_t kMeasuredPixels = 4'000'000;

// The size a picture of width x height is measured at.
std::pair<int, int> MeasuredSize(int width, int height) {
  while (int64_t(width) * height > kMeasuredPixels) {
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
  return {width, height};
}

Picture Measured(const Picture& picture) {
  auto [w, h] = MeasuredSize(picture.width, picture.height);
  if (w == picture.width && h == picture.height) return picture;
  return Resample(picture, w, h);
}

// What an encoder without alpha writes of `picture`: its colours over
// black (the JPEG encoder premultiplies).
Picture Flattened(const Picture& picture) {
  if (picture.layout != PixelLayout::kRGBA) return picture;
  Picture flat;
  flat.width = picture.width;
  flat.height = picture.height;
  flat.layout = PixelLayout::kRGB;
  flat.icc_profile = picture.icc_profile;
  flat.pixels.resize(size_t(picture.width) * picture.height * 3);
  for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) {
    const uint8_t* in = &picture.pixels[i * 4];
    for (int c = 0; c < 3; ++c) {
      flat.pixels[i * 3 + c] = uint8_t((in[c] * in[3] + 127) / 255);
    }
  }
  return flat;
}

// Where the search of a picture's first output starts: the quality equal
// to the target score, which the measured corpus puts within a few steps of
// the answer for JPEG and AVIF photos (WebP's lie higher).
size_t Predicted(const std::vector<int64_t>& steps, double target) {
  const auto at =
      std::lower_bound(steps.begin(), steps.end(), int64_t(std::ceil(target)));
  return std::min<size_t>(at - steps.begin(), steps.size() - 1);
}

}  // namespace

Result<std::string> File::LookOutput(const Picture& picture,
                                     const config::App& settings,
                                     std::string_view format, double target,
                                     const meta::Blocks& kept,
                                     OutputLook& look) {
  look.format = std::string(format);
  look.score.reset();
  const formats::Format* row = formats::ByName(format);
  if (row == nullptr || row->codec == nullptr) {
    return Fail(fmt::format("no built-in codec of {}", format));
  }
  config::App as = settings;
  as.Target = std::string(format);
  const Picture original =
      Measured(format == "jpg" ? Flattened(picture) : picture);
  auto reference = look::Ssimulacra2Reference::Make(original);
  if (!reference) {
    look.quality = std::clamp<int64_t>(settings.Quality, 0, 100);
    return EncodeAt(picture, as, look.quality, kept);
  }

  // Probes carry no metadata (a kept orientation would turn the decoded
  // picture); the one kept gets it.
  const std::vector<int64_t> steps = QualitySteps(format);
  struct Probe {
    std::string bytes;
    double score = 0;
  };
  // Every probe kept until the end: the one found is written.
  std::vector<std::optional<Probe>> probes(steps.size());
  auto score = [&](size_t i) -> Result<double> {
    auto bytes = EncodeAt(picture, as, steps[i], {});
    if (!bytes) return std::unexpected(bytes.error());
    auto decoded = row->codec->decode(*bytes);
    if (!decoded) {
      return std::unexpected(decoded.error().Wrap("reading back the output"));
    }
    auto got = reference->Score(Measured(*decoded));
    if (!got) return std::unexpected(got.error());
    probes[i] = Probe{std::move(*bytes), *got};
    return *got;
  };
  auto outcome =
      SearchScore(steps.size(), target,
                  look_hint_.value_or(Predicted(steps, target)), score);
  if (!outcome) return Fail(outcome.error());
  context->Debug(fmt::format("look of {} as {}: {} encodes", Name, format,
                             outcome->probes));
  look.encodes = outcome->probes;
  const size_t at = outcome->found.value_or(steps.size() - 1);
  look_hint_ = at;
  Probe& kept_probe = *probes[at];
  look.quality = steps[at];
  look.score = kept_probe.score;
  if (kept.empty()) return std::move(kept_probe.bytes);
  // AVIF takes its metadata from the encoder only.
  if (format == "avif") {
    ++look.encodes;
    return EncodeAt(picture, as, look.quality, kept);
  }
  return meta::Embed(kept_probe.bytes, kept);
}

Result<std::string> File::BestFormat(const Picture& picture,
                                     const config::App& settings,
                                     const meta::Blocks& kept,
                                     std::string& bytes, OutputLook& look) {
  auto candidates = look::ParseCandidates(settings.Candidates);
  if (!candidates) return Fail(candidates.error());
  auto target = look::ParseTarget(settings.Look);
  if (!target) return Fail(target.error());
  std::optional<std::string> smallest;
  std::optional<size_t> winner_hint;
  for (std::string_view format : *candidates) {
    OutputLook tried;
    Result<std::string> encoded;
    if (*target) {
      // Each candidate searches its own scale from the start.
      look_hint_.reset();
      encoded = LookOutput(picture, settings, format, **target, kept, tried);
    } else {
      config::App as = settings;
      as.Target = std::string(format);
      tried = {std::string(format),
               std::clamp<int64_t>(settings.Quality, 0, 100), std::nullopt};
      encoded = EncodeAt(picture, as, tried.quality, kept);
    }
    if (!encoded) return Fail(encoded.error().Wrap(std::string(format)));
    if (!smallest || encoded->size() < smallest->size()) {
      smallest = std::move(*encoded);
      look = tried;
      winner_hint = look_hint_;
    }
  }
  // The variants start from the winner's bracket.
  look_hint_ = winner_hint;
  bytes = std::move(*smallest);
  return look.format;
}

}  // namespace brevalo::image

namespace brevalo::image {

void AddLookFields(const File& file, nlohmann::json& event) {
  // A main output not encoded (a JPEG from its coefficients) has no look.
  if (file.Looks.empty() || file.Looks.size() != file.Outputs.size()) return;
  auto fields = [](const OutputLook& look) {
    nlohmann::json out = {{"format", look.format}, {"quality", look.quality}};
    // One decimal, as shown.
    if (look.score) out["score"] = std::round(*look.score * 10) / 10;
    return out;
  };
  // A main output the source's bytes stand in for (Restored) was not
  // written as encoded: nothing is said of it.
  const OutputLook& main = file.Looks.back();
  if (!file.Restored) {
    const nlohmann::json own = fields(main);
    for (auto& [key, value] : own.items()) event[key] = value;
  }
  if (file.LookTarget) event["target"] = *file.LookTarget;
  if (!file.ChosenFormat.empty()) event["best"] = true;
  nlohmann::json outputs = nlohmann::json::array();
  for (size_t i = 0; i < file.Looks.size(); ++i) {
    const bool restored = file.Restored && i + 1 == file.Looks.size();
    nlohmann::json one =
        restored ? nlohmann::json::object() : fields(file.Looks[i]);
    one["encodes"] = file.Looks[i].encodes;
    one["path"] = file.Outputs[i];
    outputs.push_back(std::move(one));
  }
  event["outputs"] = std::move(outputs);
}

}  // namespace brevalo::image
