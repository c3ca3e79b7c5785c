/*
 * Turns an error into a short code: a code already attached wins, and otherwise errno values are
 * grouped, so EDQUOT and EFBIG become kNoSpace just as ENOSPC does.
 */
#include "backend/common/failure_code.h"

#include <cerrno>

namespace brevalo {

std::string_view FailureCode(const Error& error) {
  if (!error.code().empty()) return error.code();
  switch (error.errno_value()) {
    case ENOTDIR:
      return code::kNotAFolder;
    case ENOENT:
      return code::kNoFolder;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return code::kNoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return code::kNoPermission;
    default:
      return code::kOther;
  }
}

}  // namespace brevalo
