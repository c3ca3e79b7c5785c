// The table of operations the pages can call, by name ("config.Config.
// GetAppConfig"), each bound generically from its C++ signature.
//
// Bind an object's method (`Add(name, object, &Type::Method)`) or any callable
// with a fixed signature (`Add(name, lambda)`). Invoke checks the number of
// arguments, converts each JSON argument to its parameter type (see
// convert.h) and only then runs the operation; a call that does not fit is
// refused with a text of the bridge's own.
//
// Ownership: a bound object is referenced, not owned; it must outlive the
// table. Thread safety: Add is for set-up only; once the table is complete,
// Invoke may run from any number of threads at once (it only reads the table,
// and the operations guard their own state).
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/bridge/convert.h"
#include "shell/bridge/outcome.h"

namespace brevalo::shell::bridge {

using Invoker = std::function<CallOutcome(const nlohmann::json& args)>;

namespace internal {

template <typename R, typename F>
CallOutcome RunOperation(F&& run) {
  try {
    if constexpr (std::is_void_v<R>) {
      run();
      return CallOutcome::Ok(nullptr);
    } else {
      return ToOutcome<std::remove_cvref_t<R>>(run());
    }
  } catch (const std::exception& e) {
    // Operations report failures as values; this only keeps an unexpected
    // exception (out of memory, a library bug) from ending the program.
    return CallOutcome::Failed(fmt::format("internal error: {}", e.what()));
  }
}

template <typename R, typename... A, size_t... I>
CallOutcome InvokeWith(const std::string& name,
                       const std::function<R(A...)>& operation,
                       const nlohmann::json& args, std::index_sequence<I...>) {
  std::string error;
  if constexpr ((kFromPage<A> && ...)) {
    std::tuple<std::optional<std::remove_cvref_t<A>>...> values;
    auto convert = [&]<size_t K, typename P>() {
      auto& slot = std::get<K>(values);
      slot = ArgType<std::remove_cvref_t<P>>::From(args[K]);
      if (!slot) error = ArgumentError<P>(name, K, args[K]);
      return slot.has_value();
    };
    bool converted = (convert.template operator()<I, A>() && ...);
    if (!converted) return CallOutcome::Refused(std::move(error));
    return RunOperation<R>([&] { return operation(*std::get<I>(values)...); });
  } else {
    // Some parameter is a backend reference. Report the first argument that
    // does not fit, in order, so a page sees the same text for the same call.
    auto check = [&]<size_t K, typename P>() {
      if constexpr (kFromPage<P>) {
        if (ArgType<std::remove_cvref_t<P>>::From(args[K])) return true;
      }
      error = ArgumentError<P>(name, K, args[K]);
      return false;
    };
    (void)(check.template operator()<I, A>() && ...);
    return CallOutcome::Refused(std::move(error));
  }
}

template <typename R, typename... A>
Invoker MakeInvoker(std::string name, std::function<R(A...)> operation) {
  return [name = std::move(name), operation = std::move(operation)](
             const nlohmann::json& args) -> CallOutcome {
    if (!args.is_array()) {
      return CallOutcome::Refused(
          fmt::format("{}: the arguments must be a list", name));
    }
    if (args.size() != sizeof...(A)) {
      return CallOutcome::Refused(
          fmt::format("{}: expects {} argument{}, got {}", name, sizeof...(A),
                      sizeof...(A) == 1 ? "" : "s", args.size()));
    }
    return InvokeWith(name, operation, args, std::index_sequence_for<A...>{});
  };
}

}  // namespace internal

class Bindings {
 public:
  // Binds any callable with one fixed signature (no overloads, no auto
  // parameters). A second Add with the same name replaces the first.
  template <typename F>
  void Add(std::string name, F callable) {
    std::function operation{std::move(callable)};
    invokers_[name] = internal::MakeInvoker(name, std::move(operation));
  }

  // Binds a method of `object`.
  template <typename T, typename R, typename... A>
  void Add(std::string name, T& object, R (T::*method)(A...)) {
    Add(std::move(name), std::function<R(A...)>([&object, method](A... args) {
          return (object.*method)(std::forward<A>(args)...);
        }));
  }
  template <typename T, typename R, typename... A>
  void Add(std::string name, const T& object, R (T::*method)(A...) const) {
    Add(std::move(name), std::function<R(A...)>([&object, method](A... args) {
          return (object.*method)(std::forward<A>(args)...);
        }));
  }

  // Runs the named operation with a JSON list of arguments, on the calling
  // thread.
  CallOutcome Invoke(std::string_view name, const nlohmann::json& args) const {
    auto it = invokers_.find(name);
    if (it == invokers_.end()) {
      return CallOutcome::Refused(
          fmt::format("no bound operation is named \"{}\"", name));
    }
    return it->second(args);
  }

  bool Has(std::string_view name) const {
    return invokers_.find(name) != invokers_.end();
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, invoker] : invokers_) names.push_back(name);
    return names;
  }

 private:
  std::map<std::string, Invoker, std::less<>> invokers_;
};

}  // namespace brevalo::shell::bridge
