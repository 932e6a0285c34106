// Entry of tovek-encoded-capture.
#include <csignal>

#include "frontend/encoded_capture.hpp"
#include "platform/x11/x11_capture_platform.hpp"

int main(int argc, char** argv) {
  // A parent that closes our standard output must see a write error reported,
  // not a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  tovek::X11CapturePlatform capture;
  tovek::CaptureServices services{tovek::Process{}, capture};
  return tovek::EncodedCapture::main({argv + 1, argv + argc}, services);
}
