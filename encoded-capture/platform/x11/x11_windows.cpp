/*
 * Finds the top-level windows of an X screen and reads the process, rectangle and visibility of
 * single windows. topLevels takes the root's children and sends each through clientWindow, which
 * searches downwards for WM_STATE; describeWindow joins rectOnRoot and windowProcessID with the
 * map state. No result is kept between calls, and a window may vanish between two requests, so a
 * missing reply becomes an empty list, a zero or no value.
 */
#include "platform/x11/x11_windows.hpp"

#include <deque>
#include <utility>

#include "platform/x11/xcb_owners.hpp"

namespace tovek::x11 {

namespace {

std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window) {
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  if (!tree) return {};
  const xcb_window_t* first = xcb_query_tree_children(tree.get());
  // The array lies inside the reply's memory, so it is copied before `tree` frees it. The server
  // lists children bottom to top, the order topLevels passes on.
  return {first, first + xcb_query_tree_children_length(tree.get())};
}

bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  if (property == XCB_NONE) return false;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0), nullptr));
  // A length of zero asks for no value, only the type, which is None when the window lacks the
  // property.
  return reply && reply->type != XCB_NONE;
}

Reply<xcb_get_property_reply_t> property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t name, xcb_atom_t type, std::uint32_t longs) {
  if (name == XCB_NONE) return nullptr;
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, name, type, 0, longs), nullptr));
}

}  // namespace

std::optional<xcb_window_t> clientWindow(xcb_connection_t* connection, const Atoms& atoms,
                                         xcb_window_t window) {
  // Breadth first, as window managers nest clients one or two levels deep.
  std::deque<xcb_window_t> pending{window};
  while (!pending.empty()) {
    const xcb_window_t candidate = pending.front();
    pending.pop_front();
    if (hasProperty(connection, candidate, atoms.wmState)) return candidate;
    // Children join the back of the queue: for a frame 10 holding 11 and 12, with 13 inside 11,
    // the order is 10, 11, 12, 13.
    for (xcb_window_t child : childrenOf(connection, candidate)) pending.push_back(child);
  }
  return std::nullopt;
}

std::vector<TopLevel> topLevels(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms) {
  const std::vector<xcb_window_t> children = childrenOf(connection, root);
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  // All requests leave before the first reply is awaited, which spares a round trip per child;
  // cookie i belongs to child i.
  for (xcb_window_t child : children) cookies.push_back(xcb_get_window_attributes(connection, child));
  std::vector<TopLevel> managed;
  std::vector<TopLevel> plain;
  for (std::size_t i = 0; i < children.size(); ++i) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, cookies[i], nullptr));
    if (!attributes) continue;  // gone meanwhile
    // Tested before override-redirect, because a window manager's frame may itself carry that
    // flag.
    if (auto client = clientWindow(connection, atoms, children[i])) {
      managed.push_back({children[i], *client});
    } else if (attributes->override_redirect == 0 &&
               attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
      plain.push_back({children[i], children[i]});
    }
  }
  // A single managed client is enough to leave out the plain windows.
  return managed.empty() ? plain : managed;
}

std::int32_t windowProcessID(xcb_connection_t* connection, const Atoms& atoms, xcb_window_t window) {
  auto reply = property(connection, window, atoms.netWmPid, XCB_ATOM_CARDINAL, 1);
  // A property of another type comes back without a value, so the length in bytes must be checked
  // before the read below.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
  return static_cast<std::int32_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())));
}

std::optional<Rect> rectOnRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
  auto geometryCookie = xcb_get_geometry(connection, window);
  // The window's own (0, 0) lies inside its border; the position in the geometry reply is relative
  // to the parent and stays unused.
  auto originCookie = xcb_translate_coordinates(connection, window, root, 0, 0);
  Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryCookie, nullptr));
  Reply<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(connection, originCookie, nullptr));
  if (!geometry || !origin) return std::nullopt;
  return Rect{double(origin->dst_x), double(origin->dst_y), double(geometry->width),
              double(geometry->height)};
}

std::optional<Window> describeWindow(xcb_connection_t* connection, const Atoms& atoms,
                                     xcb_window_t root, xcb_window_t window) {
  Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr));
  auto rect = rectOnRoot(connection, root, window);
  if (!attributes || !rect) return std::nullopt;
  // Viewable also requires every ancestor to be mapped, so a client inside an unmapped frame is
  // not on screen.
  return Window{.windowID = window,
                .processID = windowProcessID(connection, atoms, window),
                .frame = *rect,
                .onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE};
}

}  // namespace tovek::x11
