#include "platform/standard_streams.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tovek::recognition {

namespace {

// Whether all of `bytes` went out; errno says why not.
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

StandardStreams::StandardStreams() {
  // A parent that closes our standard output must see the write error
  // reported, not a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const int err = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (err < 0 || null < 0) return;  // then libraries may speak; nothing worse
  err_ = err;
  ::dup2(null, 2);
  ::close(null);
}

void StandardStreams::limit(const Ceiling& ceiling) { ceiling_.emplace(ceiling, err_); }

std::size_t StandardStreams::read(char* into, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(0, into, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

void StandardStreams::writeOut(std::string_view bytes) {
  if (ceiling_) ceiling_->end();
  if (!writeAll(1, bytes)) {
    writeErr(std::string("cannot write the result: ") + std::strerror(errno) + "\n");
    exit(1);
  }
}

void StandardStreams::writeErr(std::string_view bytes) {
  if (ceiling_) ceiling_->end();
  if (!writeAll(err_, bytes)) exit(1);
}

void StandardStreams::exit(int status) { std::_Exit(status); }

}  // namespace tovek::recognition
