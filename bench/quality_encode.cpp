// The built-in encoders over a quality grid, for bench/quality:
//
//   bench_quality_encode FORMAT VARIANT REFERENCE.png OUTDIR QUALITY...
//
// FORMAT is jpg, webp or avif. VARIANT is "today" (each codec's own
// defaults: baseline JPEG with the standard tables at 4:2:0, WebP method 4,
// AVIF speed 6 at 4:2:0) or "defaults" followed by ",key=value" changes to
// the format's option record at its defaults (interlace, optimize_coding,
// quant_table, trellis_quant, optimize_scans, subsample_mode, smart_subsample,
// effort, bitdepth), read as the built-in route reads it; subsample_mode, which
// the built-in route does not read for JPEG and AVIF, is applied as the engine
// reads it ("on", "off", or 4:4:4 from quality 90). Writes
// OUTDIR/QUALITY.FORMAT and prints one tab-separated line per quality: quality,
// path, bytes, CPU milliseconds of the encode alone (one thread).
#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "backend/codecs/png/png.h"
#include "backend/common/file.h"
#include "backend/formats/built_in_settings.h"

namespace {

using namespace brevalo;

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Records {
  imagetype::JpgOption jpg = imagetype::JpgOption::Defaults();
  imagetype::WebpOption webp = imagetype::WebpOption::Defaults();
  imagetype::AvifOption avif = imagetype::AvifOption::Defaults();
  // subsample_mode, when the variant names it: the built-in route keeps
  // JPEG and AVIF chroma at 4:2:0 whatever the record says, so the bench
  // applies the mode itself, as the engine reads it.
  std::optional<std::string> chroma;
};

bool Apply(std::string_view key, std::string_view value, Records* r) {
  const bool on = value == "1" || value == "true" || value == "on";
  const int64_t n = std::atoll(std::string(value).c_str());
  if (key == "interlace") return r->jpg.Interlace = on, true;
  if (key == "optimize_coding") return r->jpg.OptimizeCoding = on, true;
  if (key == "quant_table") return r->jpg.QuantTable = n, true;
  if (key == "trellis_quant") return r->jpg.TrellisQuant = on, true;
  if (key == "optimize_scans") return r->jpg.OptimizeScans = on, true;
  if (key == "subsample_mode") {
    r->jpg.SubsampleMode = r->avif.SubsampleMode = std::string(value);
    r->chroma = std::string(value);
    return true;
  }
  if (key == "smart_subsample") return r->webp.SmartSubsample = on, true;
  if (key == "effort") return r->webp.Effort = r->avif.Effort = n, true;
  if (key == "bitdepth") return r->avif.Bitdepth = n, true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s FORMAT VARIANT REFERENCE.png OUTDIR QUALITY...\n",
                 argv[0]);
    return 2;
  }
  const std::string format = argv[1], variant = argv[2];
  const bool today = variant == "today";
  Records records;
  if (!today) {
    std::string_view rest(variant);
    if (!rest.starts_with("defaults")) {
      std::fprintf(stderr, "unknown variant %s\n", argv[2]);
      return 2;
    }
    rest.remove_prefix(8);
    while (!rest.empty()) {
      rest.remove_prefix(1);  // ','
      const size_t end = std::min(rest.find(','), rest.size());
      const std::string_view item = rest.substr(0, end);
      const size_t eq = item.find('=');
      if (eq == std::string_view::npos ||
          !Apply(item.substr(0, eq), item.substr(eq + 1), &records)) {
        std::fprintf(stderr, "bad change %.*s\n", int(item.size()),
                     item.data());
        return 2;
      }
      rest.remove_prefix(end);
    }
  }
  auto bytes = ReadFile(argv[3]);
  if (!bytes)
    return std::fprintf(stderr, "%s\n", bytes.error().text().c_str()), 1;
  auto picture = basic::png::DecodePNG(*bytes);
  if (!picture) {
    std::fprintf(stderr, "%s\n", picture.error().text().c_str());
    return 1;
  }
  for (int i = 5; i < argc; ++i) {
    const int64_t q = std::atoll(argv[i]);
    const double start = CpuMs();
    Result<std::string> out = Fail("unknown format " + format);
    if (format == "jpg") {
      basic::jpeg::JpegSettings settings =
          today ? basic::jpeg::JpegSettings{}
                : formats::JpegSettingsOf(records.jpg, q);
      if (records.chroma) {
        settings.subsample_chroma =
            formats::SubsampleChroma(*records.chroma, q);
      }
      out = basic::jpeg::EncodeJPEG(*picture, q, settings);
    } else if (format == "webp") {
      out = basic::webp::EncodeWebp(
          *picture, q, false,
          today ? basic::webp::WebpSettings{}
                : formats::WebpSettingsOf(records.webp));
    } else if (format == "avif") {
      out = basic::avif::EncodeAVIF(*picture, q, false, [&] {
        basic::avif::Tuning tuning =
            today ? basic::avif::kDefaultTuning
                  : formats::AvifTuningOf(records.avif, q);
        if (records.chroma) {
          tuning.subsample_chroma =
              formats::SubsampleChroma(*records.chroma, q);
        }
        return tuning;
      }());
    }
    const double ms = CpuMs() - start;
    if (!out) {
      std::fprintf(stderr, "%s\n", out.error().text().c_str());
      return 1;
    }
    const std::string path = fmt::format("{}/{}.{}", argv[4], q, format);
    if (auto st = WriteFileAtomic(path, *out, 0644); !st) {
      std::fprintf(stderr, "%s\n", st.error().text().c_str());
      return 1;
    }
    std::printf("%lld\t%s\t%zu\t%.1f\n", static_cast<long long>(q),
                path.c_str(), out->size(), ms);
    std::fflush(stdout);
  }
  return 0;
}
