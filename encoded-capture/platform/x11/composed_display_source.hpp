// A rectangle of the root window as it would look without the windows of
// some processes: the server composes the root background and every other
// viewable top-level window, bottom to top, into an off-screen picture.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "platform/x11/damage_watch.hpp"
#include "platform/x11/frame_source.hpp"
#include "platform/x11/image_grabber.hpp"
#include "platform/x11/x11_atoms.hpp"

namespace tovek::x11 {

class ComposedDisplaySource final : public FrameSource {
 public:
  // Composite, Render, Damage and XFixes must have been initialised.
  ComposedDisplaySource(xcb_connection_t* connection, const xcb_screen_t& screen, const Rect& area,
                        std::set<std::int32_t> excludedProcesses);
  ~ComposedDisplaySource() override;

  void handle(const xcb_generic_event_t& event) override;
  bool closed() const override { return false; }
  Rect screenRect() override { return area_; }
  bool changed() override;
  std::optional<Rect> paint(PixelBuffer& out) override;
  Rect contentRect(std::int32_t width, std::int32_t height) override;

 private:
  struct Layer;
  void compose();
  Layer* layerFor(xcb_window_t window, xcb_visualid_t visual);
  std::uint32_t formatOf(xcb_visualid_t visual) const;

  xcb_connection_t* connection_;
  xcb_window_t root_;
  Rect area_;
  std::set<std::int32_t> excluded_;
  Atoms atoms_;
  std::map<xcb_visualid_t, std::uint32_t> formats_;
  Resource backdrop_;  // an unseen window that shows the root background
  Resource backdropRedirect_;
  Resource backdropPicture_;
  Resource canvas_;      // the composed picture's pixmap…
  Resource canvasPicture_;  // …and its picture
  DamageWatch rootDamage_;
  std::map<xcb_window_t, std::unique_ptr<Layer>> layers_;
  ImageGrabber grabber_;
};

// Negotiates Composite 0.2 and Render 0.11; false when one is missing.
bool initCompositeAndRender(xcb_connection_t* connection);

}  // namespace tovek::x11
