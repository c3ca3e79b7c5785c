/*
 * Turns an errno value into readable text and keeps the number for callers that test it.
 */
#include "base/error.h"

#include <cstring>

namespace brevalo {

Error Error::FromErrno(std::string_view context, int err) {
  std::string cause = std::strerror(err);
  Error error(context.empty() ? cause : std::string(context) + ": " + cause);
  error.errno_ = err;
  return error;
}

}  // namespace brevalo
