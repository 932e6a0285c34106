/*
 * Splits a descriptor's bytes into lines, reading up to 4096 bytes at a time. Bytes after the
 * first LF stay buffered, so one read can serve several calls. The end of input is remembered, and
 * what is left by then goes out as the last line.
 */
#include "platform/posix/fd_line_source.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/errors.hpp"

namespace tovek {

std::optional<std::string> FdLineSource::readLine() {
  for (;;) {
    // Only bytes not searched before: a long line costs linear time.
    const auto end = buffered_.find('\n', searched_);
    if (end != std::string::npos) {
      // A CR counts towards the limit, as it is cut off only afterwards.
      if (end > kMaxLineBytes) throw CaptureError("Invalid stamped command");
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      searched_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    searched_ = buffered_.size();
    // Checked before each read, so input without an LF cannot grow the buffer without bound.
    if (buffered_.size() > kMaxLineBytes) throw CaptureError("Invalid stamped command");
    if (ended_) {
      if (buffered_.empty()) return std::nullopt;
      searched_ = 0;
      std::string line = std::exchange(buffered_, {});
      // The buffer was not empty, so there is a last character to look at.
      if (line.back() == '\r') line.pop_back();
      return line;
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
