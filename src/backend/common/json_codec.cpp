/*
 * Does the parts of JSON encoding and decoding that need no template. On the way out, the header's
 * templates pass texts and reals through the quoting and number helpers and join the pieces. On
 * the way in, text is checked for depth, parsed into a tree and walked by those templates, which
 * hand Base64 fields and mismatches back here. One DecodeState goes through the whole walk, so a
 * bad member is recorded while the rest are still taken.
 */
#include "backend/common/json_codec.h"

#include <fmt/format.h>
#include <glib.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace brevalo::json {

std::string QuoteString(std::string_view text) {
  // Bytes that are not UTF-8 are replaced; the library's default handler would throw instead.
  std::string quoted =
      nlohmann::json(std::string(text))
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Keep the text safe to embed in HTML.
  std::string out;
  out.reserve(quoted.size());
  for (char c : quoted) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

Result<std::string> FormatReal(double value) {
  if (!std::isfinite(value))
    return Fail(fmt::format("json: unsupported value: {}", value));
  // Plain decimal notation between 1e-6 and 1e21, exponent form outside.
  const double abs = std::fabs(value);
  // Zero is tested apart because it is below 1e-6 and would come out as 0e+00.
  const bool exponent = abs != 0 && (abs < 1e-6 || abs >= 1e21);
  char buffer[64];
  auto [end, ec] = std::to_chars(
      buffer, buffer + sizeof buffer, value,
      exponent ? std::chars_format::scientific : std::chars_format::fixed);
  if (ec != std::errc()) return Fail("json: cannot format a real");
  std::string text(buffer, end);
  if (exponent) {
    // "1e-07" -> "1e-7", "1e+21" stays.
    size_t n = text.size();
    // Only negative exponents can have a padding zero here, since positive ones start at 21.
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' &&
        text[n - 2] == '0') {
      text.erase(n - 2, 1);
    }
  }
  return text;
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TypeName(const nlohmann::ordered_json& value) {
  if (value.is_number()) return "number";
  return value.type_name();
}

namespace {

// Whether the brackets of `text`, outside strings, nest deeper than
// kMaxDepth.
bool TooDeep(std::string_view text) {
  // Stray closers may take this below zero; the parser rejects such text itself.
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // A backslash hides the next character, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<nlohmann::ordered_json> Parse(std::string_view text) {
  if (TooDeep(text))
    return Fail(fmt::format("json: nesting deeper than {} levels", kMaxDepth));
  // The base exception type also covers the out_of_range thrown for a number such as 1e999.
  try {
    return nlohmann::ordered_json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    if (size_t close = what.find("] ");
        close != std::string_view::npos && what.starts_with("[json.exception"))
      what.remove_prefix(close + 2);
    return Fail("json: " + std::string(what));
  }
}

Error TypeMismatch(const nlohmann::ordered_json& value, std::string_view path,
                   std::string_view want) {
  std::string shown = std::string(TypeName(value));
  // A number is shown with its value, as in "number 1.5", other types by name alone.
  if (value.is_number()) shown += " " + value.dump();
  if (path.empty())
    return Error(fmt::format("json: cannot unmarshal {} into value of type {}",
                             shown, want));
  return Error(fmt::format("json: cannot unmarshal {} into field {} of type {}",
                           shown, path, want));
}

namespace detail {

void DecodeBase64(const nlohmann::ordered_json& in, std::string& out,
                  const std::string& path, DecodeState& state) {
  if (in.is_null()) return;
  if (!in.is_string()) return state.Mismatch(in, path, "string");
  Result<std::string> bytes = Base64Decode(in.get<std::string>());
  if (!bytes) {
    // Bad Base64 is no type mismatch but follows the same rule: the first failure is kept.
    if (!state.first_error) {
      state.first_error = bytes.error().Wrap("json: " + path);
    }
    return;
  }
  out = std::move(*bytes);
}

void DecodeState::Mismatch(const nlohmann::ordered_json& value,
                           std::string_view path, std::string_view want) {
  if (!first_error) first_error = TypeMismatch(value, path, want);
}

}  // namespace detail

std::string Base64Encode(std::string_view bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()),
                                bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

Result<std::string> Base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return Fail("illegal base64 data");
  gsize len = 0;
  // GLib skips characters outside the alphabet and stops at a NUL, so a result here proves nothing
  // yet.
  guchar* raw = g_base64_decode(text.c_str(), &len);
  std::string bytes(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  // Encoding again exposes whatever the decoder let pass: "QR==" decodes to "A", which encodes as
  // "QQ==", so it is refused.
  if (Base64Encode(bytes) != text) return Fail("illegal base64 data");
  return bytes;
}

}  // namespace brevalo::json
