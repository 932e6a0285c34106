/*
 * Probes descriptors 0 to 2 in order with F_GETFD, which fails on a closed one.
 */
#include "platform/posix/standard_streams.hpp"

#include <fcntl.h>

namespace tovek {

const char* closedStandardStream() {
  const char* names[] = {"input", "output", "error"};
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) return names[fd];
  }
  return nullptr;
}

}  // namespace tovek
