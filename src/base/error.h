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
//
// Besides its text an Error may carry a code, a short name for the kind of
// failure ("noSpace", "damaged", ...) that a reader can act on without
// reading the text, and the errno value it came from. Wrap keeps both.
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
  // The kind of failure; "" when none was given.
  const std::string& code() const { return code_; }
  // The errno value of an error made by FromErrno; 0 otherwise.
  int errno_value() const { return errno_; }

  // "context: text", with the same code and errno value.
  Error Wrap(std::string_view context) const {
    Error wrapped(std::string(context) + ": " + text_);
    wrapped.code_ = code_;
    wrapped.errno_ = errno_;
    return wrapped;
  }

  // The same error with the code `code`.
  Error WithCode(std::string code) const {
    Error coded = *this;
    coded.code_ = std::move(code);
    return coded;
  }

  // An error from an errno value: "context: strerror(err)", or just the
  // strerror text when context is empty.
  static Error FromErrno(std::string_view context, int err);

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string text_;
  std::string code_;
  int errno_ = 0;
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
