/*
 * Works out the size from the first source that applies: the rectangle, which needs no display
 * server, then the compositor's outputs on Wayland, then a window or monitor asked of the X server
 * over a connection opened for this call alone. Each size returned has passed through even(). A
 * target that cannot be found or a server that cannot be reached ends in a TargetError.
 */
#include "target_size.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "wayland_outputs.hpp"

namespace tovek::record {

namespace {

// xcb hands out replies from malloc and the caller must free them; a null one stands for a failed
// request.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply* reply) {
  return Owned<Reply>(reply, &std::free);
}

// The monitors in the X server's order; display k is entry k - 1.
std::vector<Size> monitors(xcb_connection_t* connection, const xcb_screen_t& screen) {
  std::vector<Size> found;
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr != nullptr && randr->present != 0) {
    auto version = own(xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // GetMonitors came with RandR 1.5; with an older server the list stays empty and the whole
    // screen is used below.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
      auto reply = own(xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, screen.root, 1), nullptr));
      if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
          found.push_back({it.data->width, it.data->height});
        }
      }
    }
  }
  if (found.empty()) found.push_back({screen.width_in_pixels, screen.height_in_pixels});
  return found;
}

// Clears the lowest bit, so 1367 becomes 1366, and never goes under 2: a width of 1 gives 0, then
// 2.
std::int64_t even(double pixels) { return std::max<std::int64_t>(2, static_cast<std::int64_t>(pixels) & ~std::int64_t{1}); }

Size displaySize(const std::vector<Size>& list, std::uint32_t display, const char* server) {
  // Displays count from 1. Refusing 0 here also keeps `display - 1` from wrapping; with two
  // entries, 2 reads the second and 3 throws.
  if (display < 1 || display > list.size()) {
    throw TargetError("no display " + std::to_string(display) + ": " + server + " has " + std::to_string(list.size()));
  }
  return {even(static_cast<double>(list[display - 1].width)), even(static_cast<double>(list[display - 1].height))};
}

Size waylandTargetSize(const Options& options) {
  if (options.window) {
    throw TargetError("--window on Wayland needs --size: the screen cast portal tells a window's size only once it "
                      "records it");
  }
  return displaySize(waylandOutputSizes(), options.display.value_or(1), "the Wayland compositor");
}

}  // namespace

Size targetSize(const Options& options, Session session) {
  if (options.rect) return {even(options.rect->width), even(options.rect->height)};
  if (session == Session::wayland) return waylandTargetSize(options);
  const char* name = std::getenv("DISPLAY");
  // xcb_connect returns an object even when it fails, so the error is asked for separately.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  if (xcb_connection_has_error(connection.get()) != 0) {
    throw TargetError(std::string("cannot connect to the X display ") + (name != nullptr ? name : "(DISPLAY is not set)"));
  }
  const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
  if (options.window) {
    auto geometry = own(xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), *options.window), nullptr));
    if (!geometry) throw TargetError("no window " + std::to_string(*options.window) + " on this X display");
    return {even(geometry->width), even(geometry->height)};
  }
  return displaySize(monitors(connection.get(), screen), options.display.value_or(1), "this X server");
}

}  // namespace tovek::record
