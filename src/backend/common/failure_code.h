// The kinds of failure a file of a conversion can meet, as short codes that
// the pages turn into a reason of their own (the event "conversion:failed"
// carries one beside the full cause). A failure is named where its cause is
// known: an Error given a code there keeps it (Error::WithCode); otherwise
// the errno value of a failed system call names it.
//
// Thread safety: plain functions and constants.
#pragma once

#include <string>
#include <string_view>

#include "backend/picture/picture.h"
#include "base/error.h"

namespace brevalo {

namespace code {
// The output folder (or a folder in the output's path) is not a folder.
inline constexpr std::string_view kNotAFolder = "notAFolder";
// The output folder does not exist.
inline constexpr std::string_view kNoFolder = "noFolder";
inline constexpr std::string_view kNoSpace = "noSpace";
inline constexpr std::string_view kNoPermission = "noPermission";
// The format needs the vips engine and no engine path is set.
inline constexpr std::string_view kNeedsEngine = "needsEngine";
// The source is no image of its type, or a damaged one.
inline constexpr std::string_view kDamaged = "damaged";
// The picture is larger than the codec handles (its limit is in the text).
inline constexpr std::string_view kTooLarge = image::kTooLargeCode;
// The source is gone, or its size or time changed since intake.
inline constexpr std::string_view kChanged = "changed";
// The source could not be read.
inline constexpr std::string_view kUnreadable = "unreadable";
// The engine's tool failed.
inline constexpr std::string_view kEngineFailed = "engineFailed";
// Anything else.
inline constexpr std::string_view kOther = "other";
}  // namespace code

// `error` with the code `c`.
inline Error Coded(const Error& error, std::string_view c) {
  return error.WithCode(std::string(c));
}

// `error` with the code `c` unless it has one already (a codec names some
// of its failures, code::kTooLarge).
inline Error CodedUnlessNamed(const Error& error, std::string_view c) {
  return error.code().empty() ? Coded(error, c) : error;
}

// The code of a file's failure: the one the error was given, else the one
// its errno value names, else code::kOther.
std::string_view FailureCode(const Error& error);

}  // namespace brevalo
