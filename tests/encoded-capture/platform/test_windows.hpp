// The test's own X client: it makes, moves, covers and destroys plain
// windows with solid backgrounds, as an application would.
#pragma once

#include <cstdint>
#include <string>

#include <xcb/xcb.h>

#include "platform/capture.hpp"

namespace tovek::testing {

class TestWindows {
 public:
  explicit TestWindows(const std::string& display);
  ~TestWindows();
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;

  // A mapped (unless `map` is false) top-level window filled with `rgb`
  // (0xRRGGBB), naming `pid` in _NET_WM_PID and `title` in WM_NAME.
  xcb_window_t create(const Rect& rect, std::uint32_t rgb, std::int32_t pid, const std::string& title,
                      bool map = true);
  void move(xcb_window_t window, int x, int y);
  void fill(xcb_window_t window, std::uint32_t rgb);
  void destroy(xcb_window_t window);
  // Waits until the server has handled every request so far.
  void sync();

 private:
  xcb_atom_t atom(const char* name);
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

}  // namespace tovek::testing
