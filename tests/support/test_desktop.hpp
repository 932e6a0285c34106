// A screen for the capture program's end-to-end scenarios that must hold on
// both backends: a private X server, or a private Wayland desktop (sway or
// GNOME Shell) on which the program holds a screen-recording permission
// already.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tovek::testing {

enum class DesktopKind { x11, wayland, gnome };

class TestDesktop {
 public:
  // A width × height screen, black.
  static std::unique_ptr<TestDesktop> make(DesktopKind kind, int width, int height);
  virtual ~TestDesktop() = default;

  // What the capture program needs to record this screen with its backend.
  virtual std::map<std::string, std::string> environment() const = 0;
  // Fills the screen with `colour` (0xRRGGBB); returns once it shows.
  virtual void paint(std::uint32_t colour) = 0;
  // Readies the screen for a take that is about to start.
  virtual void beforeTake() {}
  // Takes the display service away mid-take: the X server, or the portal.
  virtual void loseDisplayService() = 0;
};

// "X11", "Wayland" (sway) or "GNOME", for test names.
std::string desktopName(DesktopKind kind);

}  // namespace tovek::testing
