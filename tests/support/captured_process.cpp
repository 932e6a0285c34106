/*
 * Collects what a Process writes in two in-memory files and reads it back as text, lines or
 * transport frames. Reading does not disturb the writer, so output can be checked in the middle of
 * a run.
 */
#include "support/captured_process.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tovek::testing {

namespace {

std::string contents(int fd) {
  std::string text;
  char buffer[65536];
  for (off_t at = 0;;) {
    // pread takes its own offset and leaves the file position alone, so later writes still go to
    // the end. A read error ends the loop just as the end of the file does.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

}  // namespace

std::vector<Frame> parseFrames(const std::string& bytes, bool stillArriving) {
  TransportStream stream = parseTransport(bytes);
  // The failure is not fatal: the complete frames before the torn one are still returned.
  if (stream.torn && !stillArriving) ADD_FAILURE() << "the output ends inside a frame";
  return std::move(stream.frames);
}

CapturedProcess::CapturedProcess()
    : out_(memfd_create("stdout", 0)), err_(memfd_create("stderr", 0)) {}

CapturedProcess::~CapturedProcess() {
  ::close(out_);
  ::close(err_);
}

// The Process borrows both descriptors and its clock reads this object, so it must not be used
// after this object is destroyed.
Process CapturedProcess::process() {
  Process process;
  process.out = out_;
  process.err = err_;
  process.clock = [this] { return clockUs; };
  process.exit = [](int status) { throw ProcessExit{status}; };
  return process;
}

std::string CapturedProcess::out() const { return contents(out_); }
std::string CapturedProcess::err() const { return contents(err_); }

std::vector<std::string> CapturedProcess::errLines() const {
  std::vector<std::string> lines;
  const std::string text = err();
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Keeps a last line without a newline: "a\nb" gives "a" and "b", while "a\n" gives only "a".
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace tovek::testing
