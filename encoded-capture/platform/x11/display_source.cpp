/*
 * Works out which whole pixels of a monitor to capture and grabs them from the root window.
 * paint() has a direct path, where the server writes into the caller's buffer, and an indirect one
 * through the grabber's own storage and fillFrame().
 */
#include "platform/x11/display_source.hpp"

#include <algorithm>
#include <cmath>

namespace tovek::x11 {

// For a monitor at x 1920, 1920 wide, a source x of 10.5 and width of 100.2 give left 1930 and
// right 2031, so 101 pixels.
Rect captureArea(const Rect& monitor, const std::optional<Rect>& sourceRect) {
  if (!sourceRect) return monitor;
  // Whole pixels: a fractional point rectangle is widened to the pixels it touches.
  const double left = std::clamp(std::floor(monitor.x + sourceRect->x), monitor.x, monitor.x + monitor.width);
  const double top = std::clamp(std::floor(monitor.y + sourceRect->y), monitor.y, monitor.y + monitor.height);
  // Using left as the lower bound keeps the width from going negative; a rectangle wholly beyond
  // the monitor comes out with width 0.
  const double right = std::clamp(std::ceil(monitor.x + sourceRect->x + sourceRect->width), left,
                                  monitor.x + monitor.width);
  const double bottom = std::clamp(std::ceil(monitor.y + sourceRect->y + sourceRect->height), top,
                                   monitor.y + monitor.height);
  return {left, top, right - left, bottom - top};
}

DisplaySource::DisplaySource(xcb_connection_t* connection, xcb_window_t root, const Rect& area)
    : root_(root), area_(area), damage_(connection, root), grabber_(connection) {}

std::optional<Rect> DisplaySource::paint(PixelBuffer& out) {
  // The direct path needs an exact size match because it cannot scale. Sizes are compared first,
  // since canGrabInto() may attach the buffer's memory to the server.
  if (out.width == std::int32_t(area_.width) && out.height == std::int32_t(area_.height) &&
      grabber_.canGrabInto(out)) {
    if (!grabber_.grabInto(root_, std::int16_t(area_.x), std::int16_t(area_.y), out)) return std::nullopt;
    return contentRect(out.width, out.height);
  }
  auto pixels = grabber_.grab(root_, std::int16_t(area_.x), std::int16_t(area_.y),
                              std::uint16_t(area_.width), std::uint16_t(area_.height));
  if (!pixels) return std::nullopt;
  // The view points into storage that the grabber reuses, so it is consumed before another grab.
  fillFrame(*pixels, out);
  return contentRect(out.width, out.height);
}

Rect DisplaySource::contentRect(std::int32_t width, std::int32_t height) {
  return {0, 0, double(width), double(height)};
}

}  // namespace tovek::x11
