/*
 * Asks RandR for the monitors once the extension and its version are confirmed, and otherwise
 * describes the whole screen as one.
 */
#include "platform/x11/x11_monitors.hpp"

#include <xcb/randr.h>

#include "platform/x11/xcb_owners.hpp"

namespace tovek::x11 {

namespace {

bool hasRandrMonitors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  // Has to come before any RandR request: xcb shuts down the connection when a request needs an
  // extension the server lacks.
  if (extension == nullptr || extension->present == 0) return false;
  Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
      connection, xcb_randr_query_version(connection, 1, 5), nullptr));
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

}  // namespace

std::vector<Monitor> monitors(xcb_connection_t* connection, const xcb_screen_t& screen) {
  std::vector<Monitor> found;
  if (hasRandrMonitors(connection)) {
    Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, screen.root, 1), nullptr));
    if (reply) {
      // Monitor records vary in length because each carries its list of outputs, so they are
      // walked by iterator, not by index.
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
           xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& info = *it.data;
        found.push_back({{double(info.x), double(info.y), double(info.width), double(info.height)}});
      }
    }
  }
  // Covers a missing extension, a failed reply and an empty list alike; a 1920 x 1080 screen
  // becomes {0, 0, 1920, 1080}.
  if (found.empty()) {
    found.push_back({{0, 0, double(screen.width_in_pixels), double(screen.height_in_pixels)}});
  }
  return found;
}

}  // namespace tovek::x11
