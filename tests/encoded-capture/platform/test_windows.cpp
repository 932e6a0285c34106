/*
 * Sends window requests over its own X connection, opened by the constructor and closed by the
 * destructor. Requests that change a window are only queued by xcb, so each public operation ends
 * in sync(), and on return the server has processed them. A capture started afterwards can
 * therefore rely on the new state.
 */
#include "test_windows.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tovek::testing {

TestWindows::TestWindows(const std::string& display) {
  int screenNumber = 0;
  connection_ = xcb_connect(display.c_str(), &screenNumber);
  // xcb_connect returns an object even on failure, and it must still be released. The destructor
  // does not run when the constructor throws, so that happens here.
  if (xcb_connection_has_error(connection_) != 0) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot connect to " + display);
  }
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

TestWindows::~TestWindows() { xcb_disconnect(connection_); }

xcb_atom_t TestWindows::atom(const char* name) {
  // The 0 lets the server create a name it does not know yet. Without a reply the result is
  // XCB_NONE.
  auto* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply != nullptr ? reply->atom : XCB_NONE;
  std::free(reply);
  return value;
}

xcb_window_t TestWindows::create(const Rect& rect, std::uint32_t rgb, std::int32_t pid,
                                 const std::string& title, bool map) {
  const xcb_window_t window = xcb_generate_id(connection_);
  const std::uint32_t values[] = {rgb};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, std::int16_t(rect.x),
                    std::int16_t(rect.y), std::uint16_t(rect.width), std::uint16_t(rect.height), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
  const auto cardinal = std::uint32_t(pid);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                      32, 1, &cardinal);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      std::uint32_t(title.size()), title.data());
  if (map) xcb_map_window(connection_, window);
  sync();
  return window;
}

void TestWindows::move(xcb_window_t window, int x, int y) {
  // A negative coordinate keeps its two's complement bits, which the server reads as signed.
  const std::uint32_t values[] = {std::uint32_t(x), std::uint32_t(y)};
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  sync();
}

void TestWindows::fill(xcb_window_t window, std::uint32_t rgb) {
  xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &rgb);
  // A new background pixel repaints nothing by itself. Clearing does, and zero width and height
  // reach to the window's far edges.
  xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
  sync();
}

void TestWindows::destroy(xcb_window_t window) {
  xcb_destroy_window(connection_, window);
  sync();
}

// The server answers in order, so this reply proves that earlier requests were processed. Waiting
// for it also flushes them.
void TestWindows::sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

}  // namespace tovek::testing
