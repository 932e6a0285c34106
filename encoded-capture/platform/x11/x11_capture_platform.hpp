// Screen capture on an X server through xcb: displays are RandR monitors,
// windows are top-level client windows, applications are their processes.
#pragma once

#include <memory>

#include "platform/capture.hpp"

struct xcb_connection_t;

namespace tovek {

class X11TestWindow;

class X11CapturePlatform final : public CapturePlatform {
 public:
  X11CapturePlatform();
  ~X11CapturePlatform() override;

  // True when a connection to $DISPLAY opens.
  bool preflightScreenCaptureAccess() override;
  // Displays 1, 2, … in the server's monitor order; windows bottom to top.
  ShareableContent shareableContent(bool onScreenWindowsOnly) override;
  ContentFilter displayFilter(const Display& display,
                              const std::vector<RunningApplication>& excluded) override;
  ContentFilter windowFilter(const Window& window) override;
  std::uint32_t makeTestWindow() override;
  std::unique_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration,
                                              StreamOutput& delegate) override;

 private:
  xcb_connection_t* connection();

  // Declared here so that users of this header need no xcb headers.
  struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const;
  };
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection_;
  std::unique_ptr<X11TestWindow> testWindow_;
  int screenNumber_ = 0;
  bool connectionTried_ = false;
};

}  // namespace tovek
