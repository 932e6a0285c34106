// A rectangle of the root window, grabbed as it is on the screen.
#pragma once

#include "platform/x11/damage_watch.hpp"
#include "platform/x11/frame_source.hpp"
#include "platform/x11/image_grabber.hpp"

namespace tovek::x11 {

class DisplaySource final : public FrameSource {
 public:
  // `area` lies inside the root window.
  DisplaySource(xcb_connection_t* connection, xcb_window_t root, const Rect& area);

  void handle(const xcb_generic_event_t& event) override { damage_.handle(event); }
  bool closed() const override { return false; }
  Rect screenRect() override { return area_; }
  bool changed() override { return damage_.takeChange(area_); }
  std::optional<Rect> paint(PixelBuffer& out) override;
  Rect contentRect(std::int32_t width, std::int32_t height) override;

 private:
  xcb_window_t root_;
  Rect area_;
  DamageWatch damage_;
  ImageGrabber grabber_;
};

// The part of `monitor` that a source rectangle relative to it selects
// (all of it without one), cut to the monitor.
Rect captureArea(const Rect& monitor, const std::optional<Rect>& sourceRect);

}  // namespace tovek::x11
