// The displays of an X screen: its active RandR monitors in the server's
// order, or the whole screen when RandR names none.
#pragma once

#include <vector>

#include <xcb/xcb.h>

#include "platform/capture.hpp"

namespace tovek::x11 {

struct Monitor {
  Rect frame;  // pixels of the root window
};

// Never empty.
std::vector<Monitor> monitors(xcb_connection_t* connection, const xcb_screen_t& screen);

}  // namespace tovek::x11
