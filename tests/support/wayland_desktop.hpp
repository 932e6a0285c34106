// A private headless Wayland desktop for end-to-end tests: its own runtime
// and home folders, session bus, PipeWire with WirePlumber, a compositor, the
// permission store and the ScreenCast portal with the compositor's backend.
// On sway the wlroots backend grants a cast of the one output without a
// dialog; on GNOME Shell and on KDE's KWin their backends ask in a dialog,
// which answeringDialogs answers. Every process is a child of this object, stopped
// by its process identifier and waited for; the bus starts no service.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace tovek::testing {

class WaylandDesktop {
 public:
  enum class Service { pipewire, portal, portalBackend };
  enum class Compositor { sway, gnome, kde };

  // An output of width × height with a full-screen window in `colour`
  // (0xRRGGBB). Throws when the stack does not come up within 20 s.
  WaylandDesktop(int width, int height, std::uint32_t colour = 0x000000, Compositor compositor = Compositor::sway);
  ~WaylandDesktop();
  WaylandDesktop(const WaylandDesktop&) = delete;
  WaylandDesktop& operator=(const WaylandDesktop&) = delete;

  // The variables a client of this desktop needs (runtime, home and state
  // folders, bus, Wayland display, session type).
  std::map<std::string, std::string> environment() const;
  // Paints the window in `colour` and returns once the compositor has it.
  void paint(std::uint32_t colour);
  // From now on the window shows a new picture at every frame of the
  // compositor: frame N (from 0) of the capture benchmarks' "full" workload,
  // numbered by its block code (support/workload_content.hpp).
  void animate();
  // Gives the output a new mode, as a user changing the resolution does.
  // GNOME's virtual monitor has one mode only, and a cast of KWin's virtual
  // output shows no picture to see a change in: false there.
  bool canResize() const { return compositor_ == Compositor::sway; }
  void resize(int width, int height);
  // The application id of the windows openWindow opens: an installed
  // application's (its desktop file is in this desktop's data folder), so
  // that GNOME Shell names its windows by it rather than one by one.
  static constexpr const char* kWindowAppId = "org.tovek.WindowTest";
  // Opens an ordinary window of width × height in `colour` beside the
  // full-screen one, with a title and kWindowAppId, as applications'
  // windows have; one at a time. Returns once the compositor shows it.
  void openWindow(const std::string& title, int width, int height, std::uint32_t colour);
  // Gives that window a new size, as its application does, in `colour`.
  void resizeWindow(int width, int height, std::uint32_t colour);
  // Closes it; returns once its application has ended.
  void closeWindow();
  // Runs `work` with a person at the desktop who shares the screen whenever
  // the portal's dialog asks (GNOME: a click on the first row, the monitor
  // or the window opened above, then on "Share"; KDE:
  // support/kde_desktop.hpp); sway asks nothing.
  void answeringDialogs(const std::function<void()>& work);
  // Kills one service (SIGKILL) and reaps it.
  void kill(Service service);
  // Runs an installed program with this desktop's environment.
  ProgramResult client(const std::string& program, const std::vector<std::string>& args) const;
  // The restore tokens the permission store holds for screen casts.
  std::vector<std::string> grantedTokens() const;
  // Deletes the permission store's entry for `token`: the user revoked it.
  void revoke(const std::string& token);
  // The processes that work for a screen cast (compositor, portal backend,
  // PipeWire), for measuring their share.
  std::vector<pid_t> castingServices() const;
  // The folder of this desktop's $XDG_STATE_HOME.
  std::string stateHome() const { return root_ + "/state"; }

 private:
  void startSway(int width, int height);
  void startGnome(int width, int height);
  void leaveOverview();
  // Sends the painter one line and waits for its "painted".
  void tellPainter(const std::string& line) { tell(painter_, line); }
  static void tell(const SpawnedChild& painter, const std::string& line);
  static void end(SpawnedChild& painter);
  pid_t start(const std::string& name, std::vector<std::string> command,
              const std::map<std::string, std::string>& extra = {}, bool unprivileged = false);
  void waitForName(const std::string& name);
  static void stop(pid_t pid);
  // Stops every process, the window first, and removes the folders.
  void shutDown();

  Compositor compositor_;
  int width_;
  int height_;
  std::string root_;
  std::string runtime_;
  std::string waylandDisplay_;
  std::map<std::string, pid_t> services_;
  std::vector<pid_t> order_;  // in start order; stopped in reverse
  SpawnedChild painter_;
  SpawnedChild window_;  // the ordinary window, while it is open
};

}  // namespace tovek::testing
