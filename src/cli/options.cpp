/*
 * Declares the options to CLI11, parses into an Options value and returns either that or an Exit
 * holding the text and status to end with. Values with a syntax of their own, such as sizes, are
 * checked by small parsers while CLI11 reads the arguments, then converted with the same parsers
 * afterwards. Optional fields stay empty when their option is not given, so absence can be told
 * from a given value.
 */
#include "cli/options.h"

#include <glib.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <sstream>

#include "backend/codecs/meta/metadata.h"
#include "backend/formats/registry.h"
#include "backend/look/target.h"
#include "backend/originals/keeper.h"
#include "cli/work_options.h"

namespace brevalo::cli {
namespace {

constexpr char kExamples[] = R"(Examples:
  brevalo-cli -f webp -q 80 -o ~/web ~/Pictures/trip
      every image below ~/Pictures/trip as WebP at quality 80, in ~/web
  brevalo-cli -p Web --in-place photo.jpg scans/
      the saved preset "Web", outputs beside their sources
  brevalo-cli -f jpg -s 1200x0:fit -s 400x400:smart --json *.png
      JPEGs plus a 1200-wide and a 400x400 cropped variant, one JSON line each

Settings not given on the command line come from the window's settings
(conf.json); the command line changes them for this run only.
Exit status: 0 every file converted, 1 some failed, 2 usage error.
)";

// The whole text must be a number: from_chars stops at the first other character, so "12px" leaves
// a rest and is refused, as is an empty text. It does accept a minus sign, hence the test for
// negative values.
bool ParseDimension(std::string_view text, int64_t& value) {
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// A choice list of the settings as the option check takes it.
template <size_t N>
std::vector<std::string> Names(const std::string_view (&names)[N]) {
  return {std::begin(names), std::end(names)};
}

}  // namespace

std::optional<int64_t> ParseByteSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double unit = 1;
  std::string_view number = text;
  // back() needs at least one character, which the empty test above ensures.
  switch (number.back()) {
    case 'k':
    case 'K':
      unit = 1024;
      break;
    case 'm':
    case 'M':
      unit = 1024 * 1024;
      break;
    default:
      break;
  }
  // A lone "K" leaves an empty number here, which from_chars then refuses.
  if (unit != 1) number.remove_suffix(1);
  double value = 0;
  // The fixed format stops at an exponent, so "1e5" leaves "e5" unread and is refused.
  auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value,
                      std::chars_format::fixed);
  if (error != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  // "1.5M" is 1.5 * 1048576 = 1572864 and "200K" is 204800. A fraction of a byte is cut off by the
  // cast below.
  const double bytes = value * unit;
  // Written as a negation so that NaN, which from_chars can read from "nan", fails as well. The
  // upper bound refuses infinity and keeps the cast within int64_t.
  if (!(bytes >= 1) || bytes > 1e15) return std::nullopt;
  return static_cast<int64_t>(bytes);
}

const std::vector<std::string>& FormatNames() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. Formats that cannot be targets are left out.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const formats::Format& f : formats::All()) {
      if (f.target) list.emplace_back(f.name);
    }
    list.emplace_back("original");
    list.emplace_back(look::kBestFormat);
    return list;
  }();
  return names;
}

std::optional<config::Size> ParseSize(const std::string& text) {
  static const std::pair<std::string_view, int64_t> kStrategies[] = {
      {"fill", config::kFill},
      {"fit", config::kFit},
      {"smart", config::kSmartCrop}};
  std::string_view rest = text;
  config::Size size;
  // Applies when the text has no colon, so "400x400" means the same as "400x400:fill".
  size.Strategy = config::kFill;
  if (size_t colon = rest.find(':'); colon != std::string_view::npos) {
    std::string_view name = rest.substr(colon + 1);
    auto it = std::ranges::find(kStrategies, name,
                                &std::pair<std::string_view, int64_t>::first);
    // Names must match exactly, so "400x400:" and "400x400:Fit" are refused, not given the
    // default.
    if (it == std::end(kStrategies)) return std::nullopt;
    size.Strategy = it->second;
    rest = rest.substr(0, colon);
  }
  // Splits at the first "x": "1200x0" gives width 1200 and height 0, while "10x20x30" fails
  // because "20x30" is not a number. The missing "x" must be tested first, since npos + 1 would
  // wrap to 0 and read the whole text as the height.
  size_t x = rest.find('x');
  if (x == std::string_view::npos ||
      !ParseDimension(rest.substr(0, x), size.Width) ||
      !ParseDimension(rest.substr(x + 1), size.Height) ||
      (size.Width == 0 && size.Height == 0)) {
    return std::nullopt;
  }
  return size;
}

std::variant<Options, Exit> ParseOptions(int argc, const char* const* argv,
                                         const std::string& version) {
  // The parser keeps references to these fields and writes through them during parse, so o must
  // stay in place until parsing is done.
  Options o;
  CLI::App app{"Converts images with the settings of the Brevalo window.",
               "brevalo-cli"};
  app.footer(kExamples);
  app.set_version_flag("--version", version);
  app.add_option("PATH", o.paths, "image files and folders (recursively)")
      ->required();
  app.add_option("-p,--preset", o.preset, "use a preset saved by the window");
  app.add_option("-f,--format", o.format, "output format")
      ->check(CLI::IsMember(FormatNames()));
  app.add_option("-q,--quality", o.quality, "quality")
      ->check(CLI::Range(1, 100));
  // Kept as text while parsing and turned into config::Size values afterwards; the check below
  // refuses a bad one with a usage error.
  std::vector<std::string> sizes;
  app.add_option("-s,--size", sizes,
                 "an extra resized variant WxH[:fill|fit|smart]; repeatable; "
                 "W or H may be 0")
      ->check(
          [](const std::string& text) -> std::string {
            // A CLI11 check returns an empty string to accept the value and a message to refuse
            // it. The other checks written here follow the same rule.
            return ParseSize(text) ? ""
                                   : "not a size WxH[:fill|fit|smart]: " + text;
          },
          "WxH[:fill|fit|smart]");
  CLI::Option* out = app.add_option("-o,--out", o.out, "output folder");
  // excludes makes giving both --in-place and --out a parse error, which ends with status 2.
  app.add_flag("--in-place", o.in_place,
               "write beside each source, replacing same-name outputs")
      ->excludes(out);
  app.add_option("--prefix", o.prefix, "text before each output's name");
  app.add_option("--suffix", o.suffix, "text after each output's name");
  app.add_option("-j,--jobs", o.jobs,
                 "files converted at once (default: the number of cores)")
      ->check(CLI::Range(1, 1024));
  app.add_option("--vips", o.vips, "use this vips tool for every output");
  app.add_option("--metadata", o.metadata,
                 "what outputs keep of the source's metadata: none (only the "
                 "colour profile), nolocation (all but location), all")
      ->check(CLI::IsMember(Names(basic::meta::kChoiceNames)));
  app.add_option("--originals", o.originals,
                 "with --in-place, what becomes of a source its output "
                 "replaces: trash (the desktop's Trash), backup (a hidden "
                 "copy beside it), replace (gone for good)")
      ->check(CLI::IsMember(Names(originals::kChoiceNames)));
  app.add_flag("--undo-last", o.undo_last,
               "put back every source the last run replaced, and exit");
  app.add_flag("--lossless", o.lossless,
               "make files smaller without changing a pixel: JPEG to JPEG "
               "or JPEG XL from its coefficients, PNG, WebP, HEIF, JPEG "
               "2000 and JPEG XL losslessly");
  app.add_flag("--keep-dates", o.keep_dates,
               "give outputs the source's modification and access times");
  app.add_flag("--first-frame", o.first_frame,
               "write the first frame of an animated source only, even where "
               "the target holds animations (WebP, AVIF, GIF)");
  // Empty after parsing means the option was not given, and max_bytes then stays unset.
  std::string max_size;
  app.add_option("--max-size", max_size,
                 "size budget of JPEG and WebP outputs, e.g. 200K or 1.5M; "
                 "lower quality is searched for until an output fits")
      ->check(
          [](const std::string& text) -> std::string {
            return ParseByteSize(text) ? "" : "not a size: " + text;
          },
          "SIZE[K|M]");
  app.add_option("--look", o.look,
                 "search each output's quality for the smallest file that "
                 "looks the same: visually-lossless, high, good, or a "
                 "SSIMULACRA 2 score (JPEG, WebP and AVIF, without --vips)")
      ->check(
          [](const std::string& text) -> std::string {
            auto target = look::ParseTarget(text);
            // Two conditions must hold: the text parsed, and the value it gave itself tests true.
            return target && *target ? "" : "not a look level: " + text;
          },
          "LEVEL");
  app.add_option("--candidates", o.candidates,
                 "with -f best: the formats tried for each picture, the "
                 "smallest kept (default webp,avif; jpg, webp, avif)")
      ->check(
          [](const std::string& text) -> std::string {
            auto list = look::ParseCandidates(text);
            return list ? "" : list.error().text();
          },
          "LIST");
  app.add_flag("--json", o.json, "one JSON object per file on stdout");
  app.add_flag("--no-stats", o.no_stats,
               "do not add this run to the all-time statistics");
  app.add_flag("--dry-run", o.dry_run, "print what would be written and exit");
  // --list-presets needs no paths.
  app.add_flag("--list-presets", o.list_presets,
               "print the saved presets and exit");
  // Lifts the requirement set where PATH was declared, so the parser accepts a command line
  // without paths. The test after parsing then decides which options may go without them.
  app.get_option("PATH")->required(false);
  // Adds the options for work lists, shards and watching; it must come before parse, or they would
  // be refused as unknown.
  AddWorkOptions(app, o);

  try {
    // Help and version requests arrive as exceptions too. Their types derive from ParseError, so
    // they must be caught first, or --help would end as a usage error with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return Exit{0, app.help()};
  } catch (const CLI::CallForVersion&) {
    return Exit{0, version + "\n"};
  } catch (const CLI::ParseError& e) {
    return Exit{2, std::string("brevalo-cli: ") + e.what() +
                       "\nRun with --help for more information.\n"};
  }
  // A run needs paths or a list of them; listing presets and undoing the last run need neither.
  if (o.paths.empty() && o.files_from.empty() && !o.list_presets &&
      !o.undo_last) {
    return Exit{2,
                "brevalo-cli: no files or folders given\nRun with --help for "
                "more information.\n"};
  }
  // The dereference relies on the option's check having accepted each text with the same
  // ParseSize. Loosening that check would leave an empty optional here.
  for (const std::string& text : sizes) o.sizes.push_back(*ParseSize(text));
  if (!max_size.empty()) o.max_bytes = ParseByteSize(max_size);
  // Output paths are reported absolute, whatever the working folder.
  if (o.out) {
    // A null base means the working folder: "web" given in /home/me becomes /home/me/web. The
    // folder need not exist. The result is allocated by GLib, so it is copied into o.out and then
    // freed with g_free.
    gchar* absolute = g_canonicalize_filename(o.out->c_str(), nullptr);
    o.out = absolute;
    g_free(absolute);
  }
  return o;
}

}  // namespace brevalo::cli
