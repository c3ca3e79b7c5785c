// The failure type shared by every backend module.
//
// An Error is a plain value carrying one human-readable text. Operations that
// can fail return Result<T> (a value or an Error) or Status (nothing or an
// Error); nothing is thrown across a module boundary. Where a failure is first
// seen, add context once with Wrap ("context: cause") and pass it on unchanged
// afterwards. OS and C-library failures are converted once, at the boundary,
// with FromErrno.
//
// Thread safety: Error is an immutable value; copies may be used from any
// thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace brevalo {

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }

  // "context: text".
  Error Wrap(std::string_view context) const {
    return Error(std::string(context) + ": " + text_);
  }

  // An error from an errno value: "context: strerror(err)", or just the
  // strerror text when context is empty.
  static Error FromErrno(std::string_view context, int err);

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string text_;
};

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}
inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

}  // namespace brevalo
