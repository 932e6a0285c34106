// The program's own self-test window on X11: a small fixed-size titled window
// without close, minimise or maximise controls whose background steps through
// the hues ten times a second, for the life of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/x11/xcb_owners.hpp"

namespace tovek {

// The colour of the self-test window after `hue` (0 to 1) at saturation 0.8
// and brightness 0.9, as 0xRRGGBB.
std::uint32_t testWindowColour(double hue);

class X11TestWindow {
 public:
  // Raises PlatformError when the window cannot be made.
  X11TestWindow();
  ~X11TestWindow();
  X11TestWindow(const X11TestWindow&) = delete;
  X11TestWindow& operator=(const X11TestWindow&) = delete;

  std::uint32_t windowID() const { return window_; }

 private:
  void stepColours();

  x11::Connection connection_;
  std::uint32_t window_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread colours_;
};

}  // namespace tovek
