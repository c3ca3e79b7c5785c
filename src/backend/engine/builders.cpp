#include "backend/engine/builders.h"

#include <stdexcept>
#include <string>

#include "backend/config/settings_schema.h"

namespace brevalo::libvips {
namespace {

// The writer of the settings' option record whose settings key is key: the
// settings record's JSON table names every record and its key.
imagesave::OptionWriter WriterFor(std::string_view key) {
  imagesave::OptionWriter writer;
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using T = typename std::decay_t<decltype(f)>::Type;
          if constexpr (requires { imagetype::OptionRows<T>::kRows; }) {
            if (f.key != key) return;
            writer = [member = f.member](const config::App& settings,
                                         std::string_view help,
                                         std::vector<std::string>& args) {
              imagesave::AppendOptions<T>(settings.*member, help, args);
            };
          }
        };
        (one(field), ...);
      },
      json::JsonSchema<config::App>::kFields);
  if (!writer) {
    // A registry row naming a record the settings lack is a build fault.
    throw std::logic_error("no option record \"" + std::string(key) + "\"");
  }
  return writer;
}

}  // namespace

Builders::Builders(imagesave::Env env) {
  for (const formats::Format& format : formats::All()) {
    if (format.save_operation.empty()) continue;
    builders_.push_back(std::make_unique<imagesave::Builder>(
        format, env, WriterFor(format.option_key)));
  }
}

imagesave::Builder* Builders::For(std::string_view target) {
  const formats::Format* format = formats::EngineWritable(target);
  if (format == nullptr) return nullptr;
  for (const auto& builder : builders_) {
    if (&builder->format() == format) return builder.get();
  }
  return nullptr;
}

}  // namespace brevalo::libvips
