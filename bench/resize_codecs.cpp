// Times the built-in route on one large JPEG: decode plus WebP encode of the
// main output, and the cost that a fit 800x0 and a fill 400x400 variant add.
//
//   bench_resize_codecs [photo.jpg] [repetitions]
//
// Without a file it makes a 6000x4000 photo-like picture (gradients, shapes
// and light noise) and encodes it as JPEG quality 90.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/webp/webp.h"
#include "backend/image/resize.h"
#include "backend/image/smartcrop.h"

namespace {

using brevalo::image::Picture;
using brevalo::image::PixelLayout;
namespace jpeg = brevalo::basic::jpeg;
namespace webp = brevalo::basic::webp;

// The fixed seed makes the same picture on every run, so timings of different runs compare the
// same work.
Picture Synthetic(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.layout = PixelLayout::kRGB;
  p.pixels.resize(size_t(width) * height * 3);
  uint32_t seed = 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = p.row(y);
    for (int x = 0; x < width; ++x) {
      // The 32-bit seed wraps on overflow and runs on across rows. Its top three bits give 0 to 7,
      // so the noise is -4 to 3. The first pixel gets seed 1015568748, top bits 1 and noise -3,
      // which makes it (87, 117, 157).
      seed = seed * 1664525 + 1013904223;
      const int noise = int(seed >> 29) - 4;
      const double fx = double(x) / width, fy = double(y) / height;
      // Measured in fractions of each side, so at 6000x4000 the shape is an ellipse around (2400,
      // 2000), reaching 1200 pixels sideways and 800 up and down.
      const bool disc = std::hypot(fx - 0.4, fy - 0.5) < 0.2;
      const int r = disc ? 200 : int(90 + 100 * fx);
      const int g = disc ? 140 : int(120 + 60 * std::sin(fy * 9));
      const int b = disc ? 110 : int(160 - 80 * fy);
      row[x * 3] = uint8_t(std::clamp(r + noise, 0, 255));
      row[x * 3 + 1] = uint8_t(std::clamp(g + noise, 0, 255));
      row[x * 3 + 2] = uint8_t(std::clamp(b + noise, 0, 255));
    }
  }
  return p;
}

// Sorts its own copy; v must not be empty. An even count takes the upper of the two middle values:
// of four times, the third smallest.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Only the difference between two readings taken on the same thread is meaningful.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Median CPU seconds of fn over reps runs. Everything timed here runs on the
// calling thread, and CPU time is far less disturbed than wall-clock time
// when other work shares the machine.
double Time(int reps, const std::function<void()>& fn) {
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    const double start = ThreadSeconds();
    fn();
    times.push_back(ThreadSeconds() - start);
  }
  return Median(times);
}

// Ends the program on failure, so an encode that stopped early can't pass for a fast one.
std::string MustWebp(const Picture& p) {
  auto bytes = webp::EncodeWebp(p, 80, false);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().text().c_str());
    std::exit(1);
  }
  return *bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source;
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    source.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    source = *jpeg::EncodeJPEG(Synthetic(6000, 4000), 90);
  }
  // The arguments are positional, so a repetition count can be given only together with a photo.
  const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
  auto decoded = jpeg::DecodeJPEG(source);
  if (!decoded) {
    std::fprintf(stderr, "%s\n", decoded.error().text().c_str());
    return 1;
  }
  const Picture& picture = *decoded;
  // The conversion to double comes before the multiplication, so a large picture can't overflow an
  // int. 6000x4000 gives 24.
  const double mp = picture.width * double(picture.height) / 1e6;
  fmt::print(
      "source {}x{} ({:.1f} MP), {} bytes of JPEG, {} runs, median CPU "
      "seconds\n",
      picture.width, picture.height, mp, source.size(), reps);

  // The timed calls drop their results, so each time also includes releasing the output.
  const double t_decode = Time(reps, [&] { (void)jpeg::DecodeJPEG(source); });
  const double t_validate =
      Time(reps, [&] { (void)jpeg::ValidateJPEG(source); });
  const double t_webp = Time(reps, [&] { MustWebp(picture); });
  const double t_jpeg =
      Time(reps, [&] { (void)jpeg::EncodeJPEG(picture, 75); });
  // Keeps the aspect ratio and rounds down: 800 * 4000 / 6000 = 533.3 gives 533. Computed once,
  // outside the timed calls.
  const int fit_h = int(800.0 * picture.height / picture.width);
  const double t_fit = Time(reps, [&] { (void)Fit(picture, 800, fit_h); });
  const double t_fill = Time(reps, [&] { (void)Fill(picture, 400, 400); });
  // Times resizing and encoding together, unlike t_fit, so this is the whole cost of adding the
  // variant. The fill variant below is measured the same way.
  const double t_fit_webp =
      Time(reps, [&] { MustWebp(Fit(picture, 800, fit_h)); });
  const double t_fill_webp =
      Time(reps, [&] { MustWebp(Fill(picture, 400, 400)); });
  const double t_half = Time(reps, [&] {
    (void)Resample(picture, picture.width / 2, picture.height / 2);
  });

  const double t_crop = Time(reps, [&] { (void)SmartCrop(picture, 400, 400); });

  // The base for the percentages below: the sum of two separate medians, not the median of a
  // combined run. Validation is left out.
  const double main_time = t_decode + t_webp;
  fmt::print("decode JPEG          {:7.3f} s  ({:.1f} MP/s)\n", t_decode,
             mp / t_decode);
  fmt::print("validate JPEG (1/8)  {:7.3f} s\n", t_validate);
  fmt::print("encode WebP q80      {:7.3f} s  ({:.0f}% of decode+encode)\n",
             t_webp, 100 * t_webp / main_time);
  fmt::print("encode JPEG q75      {:7.3f} s\n", t_jpeg);
  fmt::print("fit 800x{}          {:7.3f} s  (+ WebP {:.3f} s)\n", fit_h, t_fit,
             t_fit_webp);
  fmt::print("fill 400x400         {:7.3f} s  (+ WebP {:.3f} s)\n", t_fill,
             t_fill_webp);
  fmt::print("resample to half     {:7.3f} s\n", t_half);
  fmt::print("smart crop 400x400   {:7.3f} s\n", t_crop);
  // The variants reuse the decoded picture, so decoding counts once. With 2 s for the main output
  // and 0.1 s and 0.05 s for the variants, this prints 2.150 s and 7.5% more.
  fmt::print(
      "decode + WebP {:.3f} s; with both variants {:.3f} s = {:.1f}% more\n",
      main_time, main_time + t_fit_webp + t_fill_webp,
      100 * (t_fit_webp + t_fill_webp) / main_time);
  return 0;
}
