#include "support/wayland_desktop.hpp"

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/kde_desktop.hpp"
#include "support/mutter_remote_input.hpp"
#include "support/repeating_alongside.hpp"

namespace tovek::testing {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;

// Where the GNOME portal's dialog puts the monitor's row and "Share",
// relative to the middle of the monitor: the dialog has a fixed size and is
// centred.
constexpr double kMonitorRowX = -162, kMonitorRowY = 44;
constexpr double kShareX = 204, kShareY = -111;
// The connector of the shell's virtual monitor.
constexpr const char* kVirtualMonitor = "Meta-0";

// sway refuses to run as root; under root it runs as this user.
constexpr const char* kUnprivilegedUser = "nobody";

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Tries ready() at least once, then about every 10 ms until the deadline. The callers' checks may
// have effects of their own: one records sway's socket name, another reaps a child.
template <typename Ready>
bool waitUntil(Ready ready, std::chrono::milliseconds timeout = kStartTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string busConfig(const std::string& socket) {
  // No service folder: nothing is started behind the test's back.
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Reads lines of the painter until "painted".
void awaitPainted(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    // The deadline covers the whole wait and the rest is worked out anew for each byte, so other
    // output cannot prolong it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0) {
      throw std::runtime_error("the Wayland painter did not paint");
    }
    // Read byte by byte so that nothing after the newline is taken; a larger read could swallow
    // the next reply.
    char c = 0;
    if (::read(fd, &c, 1) != 1) throw std::runtime_error("the Wayland painter ended");
    if (c != '\n') {
      line += c;
    } else if (line == "painted") {
      return;
    } else {
      line.clear();
    }
  }
}

}  // namespace

WaylandDesktop::WaylandDesktop(int width, int height, std::uint32_t colour, Compositor compositor)
    : compositor_(compositor), width_(width), height_(height) {
  char pattern[] = "/tmp/tovek-wayland-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  runtime_ = root_ + "/runtime";
  for (const char* sub : {"/runtime", "/home", "/config", "/config/xdg-desktop-portal-wlr", "/data", "/state", "/cache"}) {
    std::filesystem::create_directories(root_ + sub);
  }
  ::chmod(runtime_.c_str(), 0700);

  try {
    writeFile(root_ + "/bus.conf", busConfig(runtime_ + "/bus"));
    start("dbus-daemon", {"dbus-daemon", "--nofork", "--config-file=" + root_ + "/bus.conf"});
    if (!waitUntil([&] { return std::filesystem::exists(runtime_ + "/bus"); })) {
      throw std::runtime_error("the session bus did not come up");
    }
    start("pipewire", {"pipewire"});
    if (!waitUntil([&] { return std::filesystem::exists(runtime_ + "/pipewire-0"); })) {
      throw std::runtime_error("PipeWire did not come up");
    }
    // Without it PipeWire links nothing and a stream stays paused.
    start("wireplumber", {"wireplumber"});

    if (compositor_ == Compositor::sway) {
      startSway(width, height);
    } else if (compositor_ == Compositor::kde) {
      start("kwin_wayland", kde::prepareKwin(root_, width, height));
    } else {
      startGnome(width, height);
    }
    if (!waitUntil([&] {
          for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
            const std::string name = entry.path().filename();
            if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) waylandDisplay_ = name;
          }
          return !waylandDisplay_.empty();
        })) {
      throw std::runtime_error("the compositor did not come up");
    }

    start("xdg-permission-store", {"/usr/libexec/xdg-permission-store", "--replace"});
    waitForName("org.freedesktop.impl.portal.PermissionStore");
    if (compositor_ == Compositor::sway) {
      writeFile(root_ + "/config/xdg-desktop-portal-wlr/config",
                "[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n");
      start("xdg-desktop-portal-wlr", {"/usr/libexec/xdg-desktop-portal-wlr"},
            {{"LD_PRELOAD", builtProgram("libscreencopy_dmabuf_shim.so")}});
      waitForName("org.freedesktop.impl.portal.desktop.wlr");
    } else if (compositor_ == Compositor::kde) {
      // A portal started sooner may see no output yet ("no screen to
      // select") and refuse the first cast.
      waitForName("org.kde.KWin");
      start("xdg-desktop-portal-kde", {"/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"});
      waitForName("org.freedesktop.impl.portal.desktop.kde");
    } else {
      start("xdg-desktop-portal-gnome", {"/usr/libexec/xdg-desktop-portal-gnome"});
      waitForName("org.freedesktop.impl.portal.desktop.gnome");
    }
    start("xdg-desktop-portal", {"/usr/libexec/xdg-desktop-portal"});
    waitForName("org.freedesktop.portal.Desktop");

    EnvironmentChanges env;
    for (const auto& [name, value] : environment()) env[name] = value;
    painter_ = spawnWithPipes(builtProgram("tovek-wayland-painter"), {}, env);
    awaitPainted(painter_.out);
    paint(colour);
  } catch (...) {
    shutDown();
    throw;
  }
}

void WaylandDesktop::startSway(int width, int height) {
  const bool root = ::geteuid() == 0;
  if (root) {
    const passwd* user = ::getpwnam(kUnprivilegedUser);
    if (user == nullptr) throw std::runtime_error(std::string("no user ") + kUnprivilegedUser);
    // The compositor makes its socket in the runtime folder; root reaches it anyway.
    if (::chown(runtime_.c_str(), user->pw_uid, user->pw_gid) != 0) throw std::runtime_error("chown failed");
    ::chmod(root_.c_str(), 0755);
  }
  const std::string swayConfig = root_ + "/sway.conf";
  writeFile(swayConfig, "output HEADLESS-1 mode " + std::to_string(width) + "x" + std::to_string(height) +
                            " position 0 0\n"
                            "xwayland disable\n"
                            "default_border none\n"
                            "default_floating_border none\n");
  ::chmod(swayConfig.c_str(), 0644);
  start("sway", {"sway", "-c", swayConfig},
        {{"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}}, root);
}

void WaylandDesktop::startGnome(int width, int height) {
  // Without a system bus the shell aborts (it asks logind for the session);
  // an empty private one answers that there is none.
  writeFile(root_ + "/system-bus.conf", busConfig(runtime_ + "/system-bus"));
  start("system-bus", {"dbus-daemon", "--nofork", "--config-file=" + root_ + "/system-bus.conf"});
  if (!waitUntil([&] { return std::filesystem::exists(runtime_ + "/system-bus"); })) {
    throw std::runtime_error("the system bus did not come up");
  }
  // The shell finds the desktop files of applications when it starts.
  std::filesystem::create_directories(root_ + "/data/applications");
  writeFile(root_ + "/data/applications/" + kWindowAppId + ".desktop",
            "[Desktop Entry]\nType=Application\nName=Window test\nExec=false\nNoDisplay=true\n");
  // Without animations a window shows its picture as soon as it is mapped,
  // not a few frames later.
  std::filesystem::create_directories(root_ + "/config/glib-2.0/settings");
  writeFile(root_ + "/config/glib-2.0/settings/keyfile", "[org/gnome/desktop/interface]\nenable-animations=false\n");
  // In a session of its own, whose id is its process id (setsid does not
  // fork here: the child is no group leader).
  start("gnome-shell", {"setsid", "gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                        std::to_string(width) + "x" + std::to_string(height)});
  waitForName("org.gnome.Shell");
  waitForName("org.gnome.Mutter.ScreenCast");
  leaveOverview();
}

void WaylandDesktop::leaveOverview() {
  // The shell starts in the overview, which would hide the painter's window
  // and take the dialog's clicks, and its startup animation may show it
  // again after it was left: it must stay left for a while. On a loaded
  // machine the starting shell may not answer for many seconds.
  const auto shell = [&](const std::string& method, std::vector<std::string> args) {
    std::vector<std::string> call{"call", "--session", "--timeout", "5", "--dest", "org.gnome.Shell",
                                  "--object-path", "/org/gnome/Shell", "--method",
                                  "org.freedesktop.DBus.Properties." + method, "org.gnome.Shell", "OverviewActive"};
    call.insert(call.end(), args.begin(), args.end());
    return client("gdbus", call);
  };
  std::string why;
  auto leftSince = std::chrono::steady_clock::now();
  if (!waitUntil(
          [&] {
            const ProgramResult active = shell("Get", {});
            if (active.status != 0 || active.out.find("true") != std::string::npos) {
              why = active.err;
              if (active.status == 0) shell("Set", {"<false>"});
              leftSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - leftSince > 1s;
          },
          60s)) {
    throw std::runtime_error("the shell does not leave its overview: " + why);
  }
}

WaylandDesktop::~WaylandDesktop() { shutDown(); }

void WaylandDesktop::end(SpawnedChild& painter) {
  if (painter.pid <= 0) return;
  // Its input ending closes the window and ends it.
  ::close(painter.in);
  stop(painter.pid);
  ::close(painter.out);
  ::close(painter.err);
  painter.pid = -1;
}

void WaylandDesktop::shutDown() {
  end(window_);
  end(painter_);
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    // GNOME Shell tears its display down on SIGTERM, logs assertion failures
    // for seconds and then crashes; nothing of it needs to outlive the test.
    // Its group goes too: on a loaded machine a child it forked can hang
    // before its exec, and would outlive it.
    const auto shell = services_.find("gnome-shell");
    if (shell != services_.end() && shell->second == *it) {
      ::kill(-*it, SIGKILL);
      ::waitpid(*it, nullptr, 0);
    } else {
      stop(*it);
    }
  }
  order_.clear();
  services_.clear();
  if (!root_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }
}

std::map<std::string, std::string> WaylandDesktop::environment() const {
  std::map<std::string, std::string> env{{"XDG_RUNTIME_DIR", runtime_},
                                         {"HOME", root_ + "/home"},
                                         {"XDG_CONFIG_HOME", root_ + "/config"},
                                         {"XDG_DATA_HOME", root_ + "/data"},
                                         {"XDG_STATE_HOME", root_ + "/state"},
                                         {"XDG_CACHE_HOME", root_ + "/cache"},
                                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime_ + "/bus"},
                                         {"WAYLAND_DISPLAY", waylandDisplay_},
                                         {"XDG_SESSION_TYPE", "wayland"},
                                         {"XDG_CURRENT_DESKTOP", "sway"}};
  if (compositor_ == Compositor::gnome) {
    env["XDG_CURRENT_DESKTOP"] = "GNOME";
    env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + runtime_ + "/system-bus";
    // Settings from a file of the desktop's own: nothing asks the bus for
    // dconf's writer.
    env["GSETTINGS_BACKEND"] = "keyfile";
  }
  if (compositor_ == Compositor::kde) {
    env["XDG_CURRENT_DESKTOP"] = "KDE";
    env["QT_QPA_PLATFORM"] = "wayland";
  }
  return env;
}

// Records the child by name for kill() and castingServices(), and by order for shutDown(). It
// returns without waiting for the service to be ready; that is left to the caller.
pid_t WaylandDesktop::start(const std::string& name, std::vector<std::string> command,
                            const std::map<std::string, std::string>& extra, bool unprivileged) {
  if (unprivileged) {
    const passwd* user = ::getpwnam(kUnprivilegedUser);
    // setpriv replaces itself with the command, so the identifier returned below is the service's
    // own and signals reach it directly. The constructor has already checked that the user exists.
    command.insert(command.begin(), {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
                                     "--regid=" + std::to_string(user->pw_gid), "--clear-groups"});
  }
  EnvironmentChanges changes;
  for (const auto& [key, value] : environment()) changes[key] = value;
  // Later entries win, so extra overrides the common variables. WAYLAND_DISPLAY is settled last
  // and has no value until sway's socket is known, where environment() would give an empty one.
  for (const auto& [key, value] : extra) changes[key] = value;
  changes["WAYLAND_DISPLAY"] = waylandDisplay_.empty() ? std::nullopt : std::optional(waylandDisplay_);
  const std::string log = root_ + "/" + name + ".log";
  const pid_t pid = startChild({.program = command.front(),
                                .args = {command.begin() + 1, command.end()},
                                .env = changes,
                                .descriptors = {{0, DevNull{}}, {1, OutputFile{log}}, {2, OutputFile{log}}}})
                        .pid;
  services_[name] = pid;
  order_.push_back(pid);
  return pid;
}

void WaylandDesktop::waitForName(const std::string& name) {
  // gdbus gives up after 20 s, before the 25 s limit in client(), so a missing name shows as its
  // exit status.
  const ProgramResult waited = client("gdbus", {"wait", "--session", "--timeout", "20", name});
  if (waited.status != 0) throw std::runtime_error(name + " did not appear on the session bus");
}

void WaylandDesktop::openWindow(const std::string& title, int width, int height, std::uint32_t colour) {
  if (window_.pid > 0) throw std::runtime_error("a window is open already");
  EnvironmentChanges env;
  for (const auto& [name, value] : environment()) env[name] = value;
  window_ = spawnWithPipes(builtProgram("tovek-wayland-painter"),
                           {"--window", title, kWindowAppId, std::to_string(width), std::to_string(height)}, env);
  awaitPainted(window_.out);
  char line[16];
  std::snprintf(line, sizeof line, "%06x", colour & 0xffffffu);
  tell(window_, line);
}

void WaylandDesktop::resizeWindow(int width, int height, std::uint32_t colour) {
  char line[16];
  std::snprintf(line, sizeof line, "%06x", colour & 0xffffffu);
  tell(window_, line);
  tell(window_, "size " + std::to_string(width) + "x" + std::to_string(height));
}

void WaylandDesktop::closeWindow() { end(window_); }

void WaylandDesktop::stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // The check itself reaps the child. One that outlasts the 2 s is killed and then waited for
  // without a limit, so no zombie remains.
  if (waitUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 2s)) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

void WaylandDesktop::answeringDialogs(const std::function<void()>& work) {
  if (compositor_ == Compositor::sway) return work();
  if (compositor_ == Compositor::kde) return kde::answeringDialogs(environment(), work);
  leaveOverview();
  // The shell stacks a window that opens without the focus under the
  // focused full-screen one: the dialog would open out of sight.
  tellPainter("hide");
  MutterRemoteInput person(environment().at("DBUS_SESSION_BUS_ADDRESS"), kVirtualMonitor);
  // Clicks where the dialog's row and button are until the work is done:
  // before the dialog opens they land on the empty desktop, and clicking the
  // chosen row again keeps it chosen. The first click after the session
  // starts is lost.
  try {
    repeatingAlongside(
        [&] {
          person.click(width_ / 2.0 + kMonitorRowX, height_ / 2.0 + kMonitorRowY);
          person.click(width_ / 2.0 + kShareX, height_ / 2.0 + kShareY);
          std::this_thread::sleep_for(200ms);
        },
        work);
  } catch (...) {
    tellPainter("show");
    throw;
  }
  tellPainter("show");
}

void WaylandDesktop::tell(const SpawnedChild& painter, const std::string& line) {
  const std::string text = line + "\n";
  if (painter.pid <= 0 || ::write(painter.in, text.data(), text.size()) < 0) {
    throw std::runtime_error("the painter is gone");
  }
  awaitPainted(painter.out);
}

void WaylandDesktop::paint(std::uint32_t colour) {
  char line[16];
  std::snprintf(line, sizeof line, "%06x", colour & 0xffffffu);
  tellPainter(line);
}

void WaylandDesktop::animate() { tellPainter("cycle"); }

void WaylandDesktop::resize(int width, int height) {
  if (!canResize()) throw std::runtime_error("this desktop's output cannot change its mode here");
  std::string socket;
  for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
    if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) socket = entry.path();
  }
  const ProgramResult changed = client("swaymsg", {"-s", socket, "output", "HEADLESS-1", "mode",
                                                    std::to_string(width) + "x" + std::to_string(height)});
  if (changed.status != 0) throw std::runtime_error("swaymsg failed: " + changed.out + changed.err);
}

void WaylandDesktop::kill(Service service) {
  const char* name = service == Service::pipewire           ? "pipewire"
                     : service == Service::portal           ? "xdg-desktop-portal"
                     : compositor_ == Compositor::sway      ? "xdg-desktop-portal-wlr"
                     : compositor_ == Compositor::kde       ? "xdg-desktop-portal-kde"
                                                            : "xdg-desktop-portal-gnome";
  const pid_t pid = services_.at(name);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::erase(order_, pid);
  services_.erase(name);
}

ProgramResult WaylandDesktop::client(const std::string& program, const std::vector<std::string>& args) const {
  EnvironmentChanges env;
  for (const auto& [name, value] : environment()) env[name] = value;
  return runProgram(installedProgram(program), {.args = args, .env = env, .timeoutSeconds = 25});
}

std::vector<std::string> WaylandDesktop::grantedTokens() const {
  const ProgramResult listed =
      client("gdbus", {"call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                       "/org/freedesktop/impl/portal/PermissionStore", "--method",
                       "org.freedesktop.impl.portal.PermissionStore.List", "screencast"});
  std::vector<std::string> tokens;
  // gdbus prints the list as text: (['abc', 'def'],) gives abc and def, the first group leaving
  // out the quotes. An empty list has no quoted word and gives no tokens.
  const std::regex quotedWord("'([^']+)'");
  for (auto it = std::sregex_iterator(listed.out.begin(), listed.out.end(), quotedWord); it != std::sregex_iterator();
       ++it) {
    tokens.push_back((*it)[1]);
  }
  return tokens;
}

void WaylandDesktop::revoke(const std::string& token) {
  const ProgramResult deleted =
      client("gdbus", {"call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                       "/org/freedesktop/impl/portal/PermissionStore", "--method",
                       "org.freedesktop.impl.portal.PermissionStore.Delete", "screencast", token});
  if (deleted.status != 0) throw std::runtime_error("cannot revoke " + token + ": " + deleted.err);
}

std::vector<pid_t> WaylandDesktop::castingServices() const {
  if (compositor_ == Compositor::sway) {
    return {services_.at("sway"), services_.at("xdg-desktop-portal-wlr"), services_.at("pipewire")};
  }
  if (compositor_ == Compositor::kde) {
    return {services_.at("kwin_wayland"), services_.at("xdg-desktop-portal-kde"), services_.at("pipewire")};
  }
  return {services_.at("gnome-shell"), services_.at("xdg-desktop-portal-gnome"), services_.at("pipewire")};
}

}  // namespace tovek::testing
