// Screen capture on an X server through xcb.
#pragma once

#include <memory>

#include "platform/capture.hpp"

struct xcb_connection_t;

namespace tovek {

class X11CapturePlatform final : public CapturePlatform {
 public:
  X11CapturePlatform();
  ~X11CapturePlatform() override;

  // True when a connection to $DISPLAY opens.
  bool preflightScreenCaptureAccess() override;
  // The primary RandR monitor's output; 0 without a connection.
  std::uint32_t mainDisplayID() override;
  ShareableContent shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly) override;
  ContentFilter displayFilter(const Display& display,
                              const std::vector<RunningApplication>& excluded) override;
  ContentFilter windowFilter(const Window& window) override;
  std::unique_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                              const StreamConfiguration& configuration,
                                              StreamOutput& delegate) override;

 private:
  xcb_connection_t* connection();

  struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const;
  };
  std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection_;
  bool connectionTried_ = false;
};

}  // namespace tovek
