// Helpers for the image pipeline tests: small generated pictures encoded with
// the real codecs, and a wired set of services over a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "app/run_events.h"
#include "backend/codecs/gif/gif.h"
#include "backend/codecs/jpeg/jpeg.h"
#include "backend/codecs/png/png.h"
#include "backend/codecs/webp/webp.h"
#include "backend/config/config.h"
#include "backend/engine/libvips.h"
#include "backend/image/file.h"
#include "backend/image/file_manager.h"
#include "backend/localstore/local_store.h"
#include "backend/stat/stat.h"
#include "support/recording_context.h"
#include "support/temp_dir.h"

namespace brevalo::image::testutil {

// A smooth picture with a little noise: compresses like a photo.
inline Picture Photo(int width, int height,
                     PixelLayout layout = PixelLayout::kRGB,
                     uint32_t seed = 1) {
  Picture p;
  p.width = width;
  p.height = height;
  p.layout = layout;
  const int bpp = BytesPerPixel(layout);
  p.pixels.resize(size_t(width) * height * bpp);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.row(y) + size_t(x) * bpp;
      for (int c = 0; c < bpp; ++c) {
        int v = (x * 255 / std::max(1, width - 1) + c * 60 +
                 y * 128 / std::max(1, height - 1)) %
                    256 +
                noise(rng);
        px[c] = uint8_t(std::clamp(v, 0, 255));
      }
      if (layout == PixelLayout::kRGBA) px[3] = 255;
    }
  }
  return p;
}

inline std::string Jpeg(int width, int height, int quality = 90) {
  auto bytes = basic::jpeg::EncodeJPEG(Photo(width, height), quality);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

inline std::string Png(int width, int height) {
  auto bytes = basic::png::EncodePNG(Photo(width, height), 100);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

inline std::string Gif(int width, int height) {
  auto bytes = basic::gif::EncodeGIF(Photo(width, height), 100);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

inline std::string Webp(int width, int height) {
  auto bytes = basic::webp::EncodeWebp(Photo(width, height, PixelLayout::kRGBA),
                                       80, false);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// The JSON text the page sends for a file: path and preview the source,
// ext and type its lower-case extension, name its base name.
inline std::string Describe(const std::string& path, const std::string& id,
                            const std::string& name, const std::string& type) {
  return nlohmann::json{{"path", path}, {"preview", path}, {"ext", type},
                        {"type", type}, {"id", id},        {"name", name}}
      .dump();
}

// A size entry of the settings.
inline config::Size SizeEntry(int64_t width, int64_t height, int64_t strategy) {
  config::Size size;
  size.Width = width;
  size.Height = height;
  size.Strategy = strategy;
  return size;
}

// Settings for tests: built-in route, output in out_dir, target as given.
inline config::App Settings(const std::string& out_dir,
                            const std::string& target = "originType",
                            int64_t quality = 80) {
  config::App app;
  app.OutDir = out_dir;
  app.Target = target;
  app.Quality = quality;
  return app;
}

// Config, Stat, Libvips and FileManager wired over a temporary folder, with
// a recording context. Sources go to dir/src, outputs to dir/out.
struct Services {
  // `picture_bytes`: the intake's picture budget (0: intake decodes
  // nothing, and damage past a header is found by the run).
  explicit Services(size_t picture_bytes = PictureBudget::DefaultBytes())
      : conf_dir(dir.path().string() + "/conf"),
        src_dir(dir.path().string() + "/src"),
        out_dir(dir.path().string() + "/out") {
    dir.Write("conf/conf.json", "{}");
    dir.Write("src/.keep", "");
    dir.Write("out/.keep", "");
    config = config::Config::NewConfig(localstore::LocalStore(conf_dir));
    config->SetContext(&ctx);
    config->Replace(Settings(out_dir));
    stats = stat::Stat::NewStat(localstore::LocalStore(conf_dir));
    stats->SetContext(&ctx);
    libvips = std::make_unique<libvips::Libvips>(*config);
    EXPECT_TRUE(libvips->OnStartup(&ctx).has_value());
    manager =
        std::make_unique<FileManager>(*config, *stats, *libvips, picture_bytes);
    manager->SetContext(&ctx);
    // The reports as the pages get them, recorded by ctx.
    events.SetContext(&ctx);
    manager->SetObserver(&events);
  }

  void Change(const std::function<void(config::App&)>& change) {
    config::App app = *config->Settings();
    change(app);
    config->Replace(std::move(app));
  }

  // Writes a source file and returns its path.
  std::string Source(const std::string& name, const std::string& bytes) {
    return dir.Write("src/" + name, bytes);
  }

  // A File as intake makes it, for calling File's methods directly. When
  // the path's folder exists the bytes are written there as the source and
  // the record notes the source as intake does; Data holds the bytes too.
  File MakeFile(const std::string& path, const std::string& name,
                const std::string& type, const std::string& bytes) {
    File f;
    f.Source = path;
    f.Name = name;
    f.Ext = type;
    f.Type = type;
    f.ID = name + "-id";
    f.Data = bytes;
    f.Size = f.BeforeSize = int64_t(bytes.size());
    f.context = &ctx;
    f.engine = libvips.get();
    if (std::filesystem::is_directory(
            std::filesystem::path(path).parent_path())) {
      std::ofstream(path, std::ios::binary) << bytes;
      EXPECT_TRUE(f.TakeIn());
    }
    return f;
  }

  testing::TempDir dir;
  testing::RecordingContext ctx;
  RunEvents events;
  std::string conf_dir, src_dir, out_dir;
  std::unique_ptr<config::Config> config;
  std::unique_ptr<stat::Stat> stats;
  std::unique_ptr<libvips::Libvips> libvips;
  std::unique_ptr<FileManager> manager;
};

}  // namespace brevalo::image::testutil
