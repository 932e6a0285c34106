/*
 * Cuts the bytes from read() into lines, keeping what follows a newline in buffered_ for the next
 * call. Calls must come one at a time, since buffered_ and ended_ have no lock.
 */
#include "take/fd_line_source.hpp"

#include <unistd.h>

#include <cerrno>
#include <future>

#include "pipeline/capture_error.hpp"

namespace tovek {

std::optional<std::string> FdLineSource::readLine() {
  return std::async(std::launch::async, [this] { return readBlocking(); }).get();
}

std::optional<std::string> FdLineSource::readBlocking() {
  for (;;) {
    const auto end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (ended_) {
      if (buffered_.empty()) return std::nullopt;
      // A last line without a newline is still returned, once; the next call finds the buffer
      // empty and reports the end.
      return std::exchange(buffered_, {});
    }
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseSystemError(errno);
    if (n == 0) ended_ = true;
    buffered_.append(chunk, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  }
}

}  // namespace tovek
