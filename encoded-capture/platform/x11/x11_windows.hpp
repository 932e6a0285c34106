// The top-level client windows of an X screen and the properties the
// capture service reads from them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "platform/capture.hpp"
#include "platform/x11/x11_atoms.hpp"

namespace tovek::x11 {

struct TopLevel {
  xcb_window_t frame = XCB_NONE;   // the child of the root that holds it
  xcb_window_t client = XCB_NONE;  // the application's own window
};

// Bottom to top. With a window manager, the clients that carry WM_STATE;
// without one, the root's children that are neither input-only nor
// override-redirect.
std::vector<TopLevel> topLevels(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms);

// `window` itself or the first of its descendants that carries WM_STATE.
std::optional<xcb_window_t> clientWindow(xcb_connection_t* connection, const Atoms& atoms,
                                         xcb_window_t window);

// _NET_WM_PID, or 0 when the window names none.
std::int32_t windowProcessID(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t window);

// The window's facts as shareable content lists them; none when it is gone.
std::optional<Window> describeWindow(xcb_connection_t* connection, const Atoms& atoms,
                                     xcb_window_t root, xcb_window_t window);

// The window's rectangle (inside its border) in root coordinates.
std::optional<Rect> rectOnRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window);

}  // namespace tovek::x11
