#include "platform/x11/x11_capture_platform.hpp"

#include <xcb/xcb.h>

namespace tovek {

namespace {

[[noreturn]] void notBuilt() {
  throw PlatformError("org.tovek.x11", -1, "X11 capture is not built yet");
}

}  // namespace

X11CapturePlatform::X11CapturePlatform() = default;
X11CapturePlatform::~X11CapturePlatform() = default;

void X11CapturePlatform::ConnectionDeleter::operator()(xcb_connection_t* c) const {
  xcb_disconnect(c);
}

xcb_connection_t* X11CapturePlatform::connection() {
  if (!connectionTried_) {
    connectionTried_ = true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
      xcb_disconnect(c);
    } else {
      connection_.reset(c);
    }
  }
  return connection_.get();
}

bool X11CapturePlatform::preflightScreenCaptureAccess() { return connection() != nullptr; }

std::uint32_t X11CapturePlatform::mainDisplayID() { return 0; }

ShareableContent X11CapturePlatform::shareableContent(bool, bool) { notBuilt(); }
ContentFilter X11CapturePlatform::displayFilter(const Display&,
                                                const std::vector<RunningApplication>&) {
  notBuilt();
}
ContentFilter X11CapturePlatform::windowFilter(const Window&) { notBuilt(); }
std::unique_ptr<CaptureStream> X11CapturePlatform::createStream(const ContentFilter&,
                                                                const StreamConfiguration&,
                                                                StreamOutput&) {
  notBuilt();
}

}  // namespace tovek
