#include "base/process.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "base/errors.hpp"

namespace tovek {

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      raiseSystemError(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void Process::errorLine(const std::string& text) const {
  const std::string line = "encoded-capture: " + text + "\n";
  try {
    writeAll(err, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  } catch (const PlatformError&) {
    // A diagnostic that cannot be written has nowhere else to go.
  }
}

void Process::fail(const std::exception& error) const {
  errorLine(textualForm(error));
  end(1);
}

void Process::end(int status) const {
  exit(status);
  std::abort();  // an exit hook that returned broke its contract
}

}  // namespace tovek
