// The atoms the capture service reads window properties by.
#pragma once

#include <xcb/xcb.h>

namespace tovek::x11 {

struct Atoms {
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t netWmPid = XCB_NONE;
  xcb_atom_t netWmName = XCB_NONE;
  xcb_atom_t utf8String = XCB_NONE;
};

// Interns them all in one round trip; atoms the server refuses stay XCB_NONE.
Atoms internAtoms(xcb_connection_t* connection);

}  // namespace tovek::x11
