#include "platform/standard_streams.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace tovek::recognition {

namespace {

void writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(1);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

StandardStreams::StandardStreams() {
  const int err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (err < 0 || null < 0) return;  // then libraries may speak; nothing worse
  err_ = err;
  ::dup2(null, 2);
  ::close(null);
}

std::string StandardStreams::readInput() {
  std::string input;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return input;
    input.append(buffer, static_cast<std::size_t>(n));
  }
}

void StandardStreams::writeOut(std::string_view bytes) { writeAll(1, bytes); }

void StandardStreams::writeErr(std::string_view bytes) { writeAll(err_, bytes); }

void StandardStreams::exit(int status) { std::_Exit(status); }

}  // namespace tovek::recognition
