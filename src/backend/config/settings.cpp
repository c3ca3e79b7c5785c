/*
 * Builds the size label and resets the format records to their row defaults, finding them through
 * the settings' JSON field table.
 */
#include "backend/config/settings.h"

#include <fmt/format.h>

#include "backend/config/settings_schema.h"

namespace brevalo::config {

// A dimension of 0 is printed as it is: width 800 with height 0 gives "800x0".
std::string Rect::String() const { return fmt::format("{}x{}", Width, Height); }

void SetDefaultFormatOptions(App& app) {
  // Every option record the settings' JSON table names, from its rows.
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          using T = typename std::decay_t<decltype(f)>::Type;
          // Fields whose type has no rows, such as texts and lists, keep their current value.
          if constexpr (requires { imagetype::OptionRows<T>::kRows; }) {
            app.*(f.member) = imagetype::DefaultsFromRows<T>();
          }
        };
        (one(field), ...);
      },
      json::JsonSchema<App>::kFields);
}

}  // namespace brevalo::config
