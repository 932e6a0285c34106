/*
 * Opens the X connection, finds a screen by its number and waits for the outcome of checked
 * requests.
 */
#include "platform/x11/xcb_owners.hpp"

namespace tovek::x11 {

Connection connectToServer(const char* display, int* screenNumber) {
  Connection connection(xcb_connect(display, screenNumber));
  // xcb_connect returns an object even on failure, so its error state must be asked; the owner
  // still disconnects it.
  if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
  return connection;
}

xcb_screen_t* screenOf(xcb_connection_t* connection, int screenNumber) {
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  return it.rem > 0 ? it.data : nullptr;
}

bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
  Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
  return error == nullptr;
}

}  // namespace tovek::x11
