#include "backend/formats/description.h"

#include <nlohmann/json.hpp>

#include "backend/formats/registry.h"

namespace brevalo::formats {
namespace {

using Json = nlohmann::ordered_json;

std::string_view RouteName(Route route) {
  switch (route) {
    case Route::kBuiltIn:
      return "builtIn";
    case Route::kEngine:
      return "engine";
    case Route::kNone:
      break;
  }
  return "none";
}

}  // namespace

std::string Describe() {
  Json formats = Json::array();
  for (const Format& f : All()) {
    Json extensions = Json::array();
    for (std::string_view e : f.extensions) extensions.push_back(e);
    formats.push_back({{"name", f.name},
                       {"extensions", std::move(extensions)},
                       {"label", f.label},
                       {"decode", RouteName(f.decode)},
                       {"encode", RouteName(f.encode)},
                       {"listed", f.listed},
                       {"target", f.target},
                       {"option", f.option_key}});
  }
  Json doc = {{"formats", std::move(formats)}};
  return doc.dump(2) + "\n";
}

}  // namespace brevalo::formats
