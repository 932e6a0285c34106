// Command lines from a file descriptor (standard input), each read by a task
// of its own so that the blocking read never holds the driver's thread.
#pragma once

#include <string>

#include "take/session_driver.hpp"

namespace tovek {

class FdLineSource final : public LineSource {
 public:
  explicit FdLineSource(int fd) : fd_(fd) {}
  // The next line without its LF or CR LF; none at the end of input.
  std::optional<std::string> readLine() override;

 private:
  std::optional<std::string> readBlocking();

  int fd_;
  std::string buffered_;
  bool ended_ = false;
};

}  // namespace tovek
