/*
 * Lowers the calling thread's scheduling priority through the platform's own call, and reports
 * success without any change on platforms other than macOS and Linux.
 */
#include "backend/image/priority.h"

#include <algorithm>
#include <cerrno>

#if defined(__APPLE__)
#include <pthread/qos.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace brevalo::image {

Status LowerThreadPriority() {
#if defined(__APPLE__)
  if (int err = pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0); err) {
    return Fail(Error::FromErrno("lower thread priority", err));
  }
  return {};
#elif defined(__linux__)
  // On Linux a nice value belongs to a thread, named by its thread id.
  const id_t thread = static_cast<id_t>(gettid());
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure apart.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, thread);
  if (nice == -1 && errno != 0) {
    return Fail(Error::FromErrno("lower thread priority", errno));
  }
  // Nice 0 becomes 10, while 12 stops at 19.
  const int lowered = std::min(nice + kBackgroundNiceStep, 19);
  if (setpriority(PRIO_PROCESS, thread, lowered) != 0) {
    return Fail(Error::FromErrno("lower thread priority", errno));
  }
  return {};
#else
  return {};
#endif
}

}  // namespace brevalo::image
