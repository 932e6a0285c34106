// What the capture thread asks of the thing it captures: a display area, a
// display area with some applications left out, or one window.
#pragma once

#include <cstdint>
#include <optional>

#include <xcb/xcb.h>

#include "platform/capture.hpp"
#include "platform/pixel_buffer.hpp"

namespace tovek::x11 {

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Sees every event of the connection; ignores those not meant for it.
  virtual void handle(const xcb_generic_event_t& event) = 0;
  // The captured window is gone for good.
  virtual bool closed() const = 0;
  // Where the captured content is on the root, in points, as of now.
  virtual Rect screenRect() = 0;
  // Whether the content changed since the previous call (which clears it).
  virtual bool changed() = 0;
  // Paints the content into `out` and returns where it lies there; none
  // when there is nothing to show now (an unmapped window).
  virtual std::optional<Rect> paint(PixelBuffer& out) = 0;
  // Where the picture lies in an output of that size, without painting.
  virtual Rect contentRect(std::int32_t width, std::int32_t height) = 0;
};

}  // namespace tovek::x11
