// The driver's argument builders: one instance of imagesave::Builder for
// every format of the registry that the engine writes, in registry order,
// each reading its format's option record.
//
// Ownership: owned by the driver; every builder keeps the references of the
// Env it was given. Thread safety: For may be called from any thread; the
// builders as Builder.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "backend/engine/imagesave/builder.h"

namespace brevalo::libvips {

class Builders {
 public:
  explicit Builders(imagesave::Env env);

  // The builder that writes target (a format's name or extension: "jpeg"
  // is written as "jpg" is), or null when the engine writes no such format.
  imagesave::Builder* For(std::string_view target);

 private:
  std::vector<std::unique_ptr<imagesave::Builder>> builders_;
};

}  // namespace brevalo::libvips
