// Command lines from a file descriptor (standard input), read with plain
// blocking reads on the caller's thread.
#pragma once

#include <cstddef>
#include <string>

#include "platform/line_source.hpp"

namespace tovek {

class FdLineSource final : public LineSource {
 public:
  // The longest line accepted; a valid command is under 40 bytes.
  static constexpr std::size_t kMaxLineBytes = 4096;

  explicit FdLineSource(int fd) : fd_(fd) {}
  // The next line without its LF or CR LF (parents on other systems send
  // CR LF); a last line without LF counts as a line; none at the end of
  // input. Raises "Invalid stamped command" for a line longer than
  // kMaxLineBytes without holding more than that, and the read error.
  std::optional<std::string> readLine() override;

 private:
  int fd_;
  std::string buffered_;
  std::size_t searched_ = 0;  // bytes of buffered_ known to hold no LF
  bool ended_ = false;
};

}  // namespace tovek
