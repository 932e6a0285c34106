/*
 * Puts an X server and a Wayland compositor behind one interface, so a test can paint the screen,
 * start a program in the desktop's environment and take the display service away without knowing
 * which it has. The environment also names the capture backend that fits. TestDesktop::make picks
 * the class, and for Wayland the compositor too.
 */
#include "support/test_desktop.hpp"

#include <cstdio>
#include <stdexcept>

#include "support/run_program.hpp"
#include "support/wayland_desktop.hpp"
#include "support/xvfb.hpp"

namespace tovek::testing {

namespace {

class X11Desktop final : public TestDesktop {
 public:
  X11Desktop(int width, int height) : xvfb_(width, height) {}
  std::map<std::string, std::string> environment() const override {
    return {{"DISPLAY", xvfb_.display()}, {"TOVEK_CAPTURE_BACKEND", "x11"}};
  }
  void paint(std::uint32_t colour) override {
    char name[16];
    // Only the low 24 bits count: 0xff00ff00 becomes "#00ff00".
    std::snprintf(name, sizeof name, "#%06x", colour & 0xffffffu);
    xvfb_.client("xsetroot", {"-solid", name});
  }
  void loseDisplayService() override { xvfb_.kill(); }

 private:
  Xvfb xvfb_;
};

class PortalDesktop final : public TestDesktop {
 public:
  // Gets the screen-recording permission before any test uses the desktop, by running the capture
  // program while the dialogs are answered. Throws with the program's error output if it was not
  // granted.
  PortalDesktop(int width, int height, WaylandDesktop::Compositor compositor)
      : desktop_(width, height, 0x000000, compositor) {
    ProgramResult granted;
    desktop_.answeringDialogs([&] {
      granted = runProgram(builtProgram("tovek-encoded-capture"),
                           {.args = {"--request-screen-recording"}, .env = changes()});
    });
    if (granted.status != 0) throw std::runtime_error("no screen-recording permission: " + granted.err);
  }
  std::map<std::string, std::string> environment() const override {
    auto env = desktop_.environment();
    env["TOVEK_CAPTURE_BACKEND"] = "portal";
    return env;
  }
  void paint(std::uint32_t colour) override {
    desktop_.paint(colour);
    colour_ = colour;
  }
  // wlroots sends a cast the screen only once it changes after the portal
  // backend's previous cast: a still screen would never give the take its
  // first picture. The same colour again is a change.
  void beforeTake() override { desktop_.paint(colour_); }
  // Only the portal is killed, not the compositor, whereas the X11 desktop loses its whole server.
  void loseDisplayService() override { desktop_.kill(WaylandDesktop::Service::portal); }

 private:
  // Wraps each value as an optional, the form runProgram takes; none is empty, so nothing gets
  // unset.
  std::map<std::string, std::optional<std::string>> changes() const {
    std::map<std::string, std::optional<std::string>> env;
    for (const auto& [name, value] : environment()) env[name] = value;
    return env;
  }
  WaylandDesktop desktop_;
  // Starts as the black that desktop_ is created with, so beforeTake keeps the picture even when
  // paint was never called.
  std::uint32_t colour_ = 0;
};

}  // namespace

std::unique_ptr<TestDesktop> TestDesktop::make(DesktopKind kind, int width, int height) {
  if (kind == DesktopKind::x11) return std::make_unique<X11Desktop>(width, height);
  // Every kind other than x11 and gnome runs on sway.
  return std::make_unique<PortalDesktop>(
      width, height, kind == DesktopKind::gnome ? WaylandDesktop::Compositor::gnome : WaylandDesktop::Compositor::sway);
}

std::string desktopName(DesktopKind kind) {
  return kind == DesktopKind::x11 ? "X11" : kind == DesktopKind::wayland ? "Wayland" : "GNOME";
}

}  // namespace tovek::testing
