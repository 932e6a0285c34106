#include "platform/standard_streams.hpp"

#include <cerrno>
#include <cstdlib>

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

void StandardStreams::writeErr(std::string_view bytes) { writeAll(2, bytes); }

void StandardStreams::exit(int status) { std::_Exit(status); }

}  // namespace tovek::recognition
