// The AVIF encoders and speeds side by side: every picture of LIST (JPEGs,
// the first COUNT of them) encoded at quality 80 by each tuning, one at a
// time on THREADS threads; prints seconds and total bytes per tuning.
//
//   bench_avif_tuning LIST [COUNT] [THREADS]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "backend/codecs/avif/avif.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "backend/common/file.h"

using namespace brevalo;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LIST [COUNT] [THREADS]\n", argv[0]);
    return 2;
  }
  const size_t count = argc > 2 ? std::stoul(argv[2]) : 4;
  const int threads = argc > 3 ? std::stoi(argv[3]) : 1;
  std::ifstream list(argv[1]);
  std::vector<image::Picture> pictures;
  for (std::string path; pictures.size() < count && std::getline(list, path);) {
    auto bytes = ReadFile(path);
    if (!bytes) continue;
    auto picture = basic::jpeg::DecodeJPEG(*bytes);
    if (picture) pictures.push_back(std::move(*picture));
  }
  const basic::avif::Tuning tunings[] = {
      {"aom", 6, threads}, {"aom", 7, threads},   {"aom", 8, threads},
      {"aom", 9, threads}, {"rav1e", 8, threads}, {"rav1e", 10, threads},
      {"svt", 8, threads}, {"svt", 10, threads},
  };
  std::printf("codec\tspeed\tseconds\tbytes\n");
  for (const auto& tuning : tunings) {
    const auto start = std::chrono::steady_clock::now();
    uint64_t total = 0;
    for (const auto& picture : pictures) {
      auto encoded = basic::avif::EncodeAVIF(picture, 80, false, tuning);
      if (!encoded) {
        std::fprintf(stderr, "%s\n", encoded.error().text().c_str());
        return 1;
      }
      total += encoded->size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("%.*s\t%d\t%.2f\t%llu\n", int(tuning.codec.size()),
                tuning.codec.data(), tuning.speed, seconds,
                (unsigned long long)total);
    std::fflush(stdout);
  }
  return 0;
}
