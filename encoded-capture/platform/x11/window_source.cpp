/*
 * Reads a window through the pixmap Composite keeps for it. Construction selects structure events
 * and redirects the window; handle() then drops the pixmap when an event makes it stale, and
 * paint() names a new one on demand before grabbing and fitting it. Events therefore have to reach
 * handle() for paint() to follow resizes and remaps.
 */
#include "platform/x11/window_source.hpp"

#include <xcb/composite.h>

#include "platform/x11/x11_windows.hpp"

namespace tovek::x11 {

namespace {

Resource watchStructure(xcb_connection_t* connection, xcb_window_t window) {
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // Selecting events comes first because it also proves that the window exists, so a refusal of
  // the redirect afterwards can be reported as a different fault.
  if (!succeeded(connection, xcb_change_window_attributes_checked(connection, window,
                                                                  XCB_CW_EVENT_MASK, &mask))) {
    throw StreamError(StreamFault::windowClosed, "The window is gone");
  }
  const bool redirected = succeeded(connection, xcb_composite_redirect_window_checked(
                                                    connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
  if (!redirected) {
    throw StreamError(StreamFault::failedToStart, "The window cannot be redirected off-screen");
  }
  return Resource(connection, window, [](xcb_connection_t* c, std::uint32_t w) {
    xcb_composite_unredirect_window(c, w, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  });
}

}  // namespace

WindowSource::WindowSource(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window)
    : connection_(connection),
      root_(root),
      window_(window),
      redirect_(watchStructure(connection, window)),
      damage_(connection, window),
      grabber_(connection) {
  // Fills frame_ early, so that changed() and contentRect() have a size to work with before the
  // first paint.
  screenRect();
}

void WindowSource::handle(const xcb_generic_event_t& event) {
  if (damage_.handle(event)) return;
  // The mask strips the top bit, which marks events sent by another client, so those match the
  // same cases.
  switch (event.response_type & 0x7f) {
    case XCB_DESTROY_NOTIFY:
      if (reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_) closed_ = true;
      break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto& configure = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      // A plain move keeps the pixmap; only a new size replaces the backing store.
      if (configure.window == window_ &&
          (configure.width != frame_.width || configure.height != frame_.height)) {
        pixmap_.reset();
      }
      break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
      // Each mapping gets a new backing pixmap.
      pixmap_.reset();
      break;
    default:
      break;
  }
}

Rect WindowSource::screenRect() {
  // A failed lookup keeps the last known rectangle.
  if (auto rect = rectOnRoot(connection_, root_, window_)) frame_ = *rect;
  return frame_;
}

bool WindowSource::namePixmap() {
  if (pixmap_) return true;
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
  if (!geometry) return false;
  // The named pixmap includes the border while the geometry's size does not. A 300 x 200 window
  // with a border of 2 has a 304 x 204 pixmap, and paint() reads 300 x 200 from (2, 2).
  border_ = geometry->border_width;
  frame_.width = geometry->width;
  frame_.height = geometry->height;
  const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  // Refused while the window is unmapped; then there is nothing to show.
  if (!succeeded(connection_, xcb_composite_name_window_pixmap_checked(connection_, window_, pixmap))) {
    // The id is not wrapped in a Resource yet, so no free is sent for a pixmap that was never
    // made.
    return false;
  }
  pixmap_ = Resource(connection_, pixmap, [](xcb_connection_t* c, std::uint32_t p) { xcb_free_pixmap(c, p); });
  return true;
}

std::optional<Rect> WindowSource::paint(PixelBuffer& out) {
  if (!namePixmap()) return std::nullopt;
  auto pixels = grabber_.grab(pixmap_.id(), std::int16_t(border_), std::int16_t(border_),
                              std::uint16_t(frame_.width), std::uint16_t(frame_.height));
  if (!pixels) {
    // Forgetting the pixmap makes the next paint name a fresh one instead of failing on the same
    // one again.
    pixmap_.reset();
    return std::nullopt;
  }
  return fitFrame(*pixels, out);
}

Rect WindowSource::contentRect(std::int32_t width, std::int32_t height) {
  // The same arithmetic as in fitFrame(), so this agrees with what paint() returns for an equal
  // output size.
  return fittedRect(frame_.width, frame_.height, width, height);
}

}  // namespace tovek::x11
