#include "base/error.h"

#include <cstring>

namespace brevalo {

Error Error::FromErrno(std::string_view context, int err) {
  std::string cause = std::strerror(err);
  if (context.empty()) return Error(cause);
  return Error(std::string(context) + ": " + cause);
}

}  // namespace brevalo
