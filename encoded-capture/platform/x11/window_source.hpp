// One client window's own pixels, kept off-screen by Composite so that they
// can be read when other windows cover it or it reaches past the screen.
#pragma once

#include "platform/x11/damage_watch.hpp"
#include "platform/x11/frame_source.hpp"
#include "platform/x11/image_grabber.hpp"

namespace tovek::x11 {

class WindowSource final : public FrameSource {
 public:
  // Composite, Damage and XFixes must have been initialised; raises
  // StreamError with the window-closed code when the window is gone.
  WindowSource(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window);

  void handle(const xcb_generic_event_t& event) override;
  bool closed() const override { return closed_; }
  Rect screenRect() override;
  bool changed() override { return damage_.takeChange({0, 0, frame_.width, frame_.height}); }
  std::optional<Rect> paint(PixelBuffer& out) override;
  Rect contentRect(std::int32_t width, std::int32_t height) override;

 private:
  bool namePixmap();

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_window_t window_;
  Resource redirect_;
  DamageWatch damage_;
  ImageGrabber grabber_;
  Resource pixmap_;  // the window's contents; renamed after each map or resize
  Rect frame_;
  std::uint16_t border_ = 0;
  bool closed_ = false;
};

}  // namespace tovek::x11
