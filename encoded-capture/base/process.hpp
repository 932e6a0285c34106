// What the capture program touches of its own process: the standard streams,
// the host clock and process exit. Tests swap each of them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <span>
#include <string>

namespace tovek {

// Writes every byte, completing short writes and retrying on EINTR; raises the
// write error otherwise.
void writeAll(int fd, std::span<const std::uint8_t> bytes);

struct Process {
  int out = 1;
  int err = 2;
  std::function<std::int64_t()> clock;  // host microseconds
  // Ends the process; never returns (a test's replacement throws instead).
  std::function<void(int status)> exit = [](int status) { std::_Exit(status); };

  std::int64_t now() const { return clock(); }
  // One standard-error line in one write: "encoded-capture: " + text + "\n".
  void errorLine(const std::string& text) const;
  // The fatal report of `error`, then exit status 1.
  [[noreturn]] void fail(const std::exception& error) const;
  [[noreturn]] void end(int status) const;
};

}  // namespace tovek
