// The command-line reader on arbitrary input through a pipe: every line it
// hands out is bounded and holds no line feed, and it ends or refuses.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "base/errors.hpp"
#include "platform/posix/fd_line_source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  std::thread writer([&] {
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fds[1], data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  tovek::FdLineSource lines(fds[0]);
  std::size_t total = 0;
  try {
    while (auto line = lines.readLine()) {
      if (line->size() > tovek::FdLineSource::kMaxLineBytes || line->find('\n') != std::string::npos) std::abort();
      total += line->size() + 1;
      if (total > size + 1) std::abort();
    }
  } catch (const tovek::CaptureError&) {
  }
  ::close(fds[0]);
  writer.join();
  return 0;
}
