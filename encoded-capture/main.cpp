// Entry of tovek-encoded-capture.
#include <unistd.h>

#include <csignal>
#include <thread>

#include "frontend/encoded_capture.hpp"
#include "platform/posix/clock.hpp"
#include "platform/posix/fd_line_source.hpp"
#include "platform/posix/serial_queue.hpp"
#include "platform/posix/thread_timer.hpp"
#include "platform/x11/x11_capture_platform.hpp"
#include "platform/x264/x264_compression.hpp"

int main(int argc, char** argv) {
  // A parent that closes our standard output must see a write error reported,
  // not a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  tovek::X11CapturePlatform capture;
  tovek::X264Compression compression;
  tovek::ThreadTimerFactory timers;
  tovek::FdLineSource input(STDIN_FILENO);
  tovek::CaptureServices services{
      .process = tovek::Process{.clock = tovek::hostUs},
      .capture = capture,
      .compression = compression,
      .timers = timers,
      .input = input,
      .makeQueue = [] { return std::make_unique<tovek::SerialQueue>("tovek.encoded-capture"); },
      .parentProcessID = [] { return static_cast<std::int32_t>(::getppid()); },
      .wait = [](std::chrono::milliseconds span) { std::this_thread::sleep_for(span); },
  };
  return tovek::EncodedCapture::main({argv + 1, argv + argc}, services);
}
