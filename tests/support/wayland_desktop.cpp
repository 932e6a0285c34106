/*
 * Builds a desktop out of child processes and takes it down again. Services start in order of
 * dependence, with a wait for a socket or a bus name where a later one needs it. Their files and
 * logs lie under one temporary folder, from which environment() derives the variables that
 * services and clients share. The window is a separate painter process driven over pipes: each
 * command written to it is answered by one "painted" line, which must be read before the next
 * command is sent.
 */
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
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

namespace tovek::testing {

namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;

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

WaylandDesktop::WaylandDesktop(int width, int height, std::uint32_t colour) {
  char pattern[] = "/tmp/tovek-wayland-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  runtime_ = root_ + "/runtime";
  for (const char* sub : {"/runtime", "/home", "/config", "/config/xdg-desktop-portal-wlr", "/data", "/state", "/cache"}) {
    std::filesystem::create_directories(root_ + sub);
  }
  ::chmod(runtime_.c_str(), 0700);
  const bool root = ::geteuid() == 0;
  if (root) {
    const passwd* user = ::getpwnam(kUnprivilegedUser);
    if (user == nullptr) throw std::runtime_error(std::string("no user ") + kUnprivilegedUser);
    // The compositor makes its socket in the runtime folder; root reaches it anyway.
    if (::chown(runtime_.c_str(), user->pw_uid, user->pw_gid) != 0) throw std::runtime_error("chown failed");
    ::chmod(root_.c_str(), 0755);
  }

  // Children may be running from here on, and the destructor does not run when a constructor
  // throws, so the handler below has to stop them itself.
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

    const std::string swayConfig = root_ + "/sway.conf";
    writeFile(swayConfig, "output HEADLESS-1 mode " + std::to_string(width) + "x" + std::to_string(height) +
                              " position 0 0\n"
                              "xwayland disable\n"
                              "default_border none\n"
                              "default_floating_border none\n");
    ::chmod(swayConfig.c_str(), 0644);
    // The headless backend and the pixman software renderer need neither a monitor nor a GPU. Only
    // this service drops to the unprivileged user, and only under root.
    start("sway", {"sway", "-c", swayConfig},
          {{"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}}, root);
    if (!waitUntil([&] {
          for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
            const std::string name = entry.path().filename();
            // sway chooses the number in the name, so the socket is found by its prefix. The type
            // check passes over the lock file beside it, such as wayland-1.lock.
            if (name.rfind("wayland-", 0) == 0 && entry.is_socket()) waylandDisplay_ = name;
          }
          return !waylandDisplay_.empty();
        })) {
      throw std::runtime_error("sway did not come up");
    }

    start("xdg-permission-store", {"/usr/libexec/xdg-permission-store", "--replace"});
    waitForName("org.freedesktop.impl.portal.PermissionStore");
    // Has to exist before the backend starts. The output named here is the one that sway.conf sets
    // up.
    writeFile(root_ + "/config/xdg-desktop-portal-wlr/config",
              "[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n");
    start("xdg-desktop-portal-wlr", {"/usr/libexec/xdg-desktop-portal-wlr"},
          {{"LD_PRELOAD", builtProgram("libscreencopy_dmabuf_shim.so")}});
    // The bus starts no service on demand, so the backend must own its name before the portal that
    // calls it is started.
    waitForName("org.freedesktop.impl.portal.desktop.wlr");
    start("xdg-desktop-portal", {"/usr/libexec/xdg-desktop-portal"});
    waitForName("org.freedesktop.portal.Desktop");

    EnvironmentChanges env;
    for (const auto& [name, value] : environment()) env[name] = value;
    painter_ = spawnWithPipes(builtProgram("tovek-wayland-painter"), {}, env);
    // The painter reports its first frame unasked. Without this read, paint() below would take
    // that line for its own reply and each later call would be one reply behind.
    awaitPainted(painter_.out);
    paint(colour);
  } catch (...) {
    shutDown();
    throw;
  }
}

WaylandDesktop::~WaylandDesktop() { shutDown(); }

// Can run on a half-built desktop and more than once: it handles only what was started and resets
// each record afterwards.
void WaylandDesktop::shutDown() {
  if (painter_.pid > 0) {
    ::close(painter_.in);
    stop(painter_.pid);
    ::close(painter_.out);
    ::close(painter_.err);
    painter_.pid = -1;
  }
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) stop(*it);
  order_.clear();
  services_.clear();
  if (!root_.empty()) {
    // With an error code a failed removal does not throw, which would end the program when called
    // from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    root_.clear();
  }
}

std::map<std::string, std::string> WaylandDesktop::environment() const {
  return {{"XDG_RUNTIME_DIR", runtime_},
          {"HOME", root_ + "/home"},
          {"XDG_CONFIG_HOME", root_ + "/config"},
          {"XDG_DATA_HOME", root_ + "/data"},
          {"XDG_STATE_HOME", root_ + "/state"},
          {"XDG_CACHE_HOME", root_ + "/cache"},
          {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime_ + "/bus"},
          {"WAYLAND_DISPLAY", waylandDisplay_},
          {"XDG_SESSION_TYPE", "wayland"},
          {"XDG_CURRENT_DESKTOP", "sway"}};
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

void WaylandDesktop::stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // The check itself reaps the child. One that outlasts the 2 s is killed and then waited for
  // without a limit, so no zombie remains.
  if (waitUntil([pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 2s)) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

void WaylandDesktop::paint(std::uint32_t colour) {
  char line[16];
  // The painter reads whole lines, so the newline is part of the command: 0x0000ff is sent as the
  // seven bytes "0000ff\n".
  std::snprintf(line, sizeof line, "%06x\n", colour & 0xffffffu);
  if (::write(painter_.in, line, std::strlen(line)) < 0) throw std::runtime_error("the painter is gone");
  awaitPainted(painter_.out);
}

void WaylandDesktop::animate() {
  if (::write(painter_.in, "cycle\n", 6) < 0) throw std::runtime_error("the painter is gone");
  // Answered once, for frame 0. The painter prints nothing for the frames that follow, so replies
  // stay in step with commands.
  awaitPainted(painter_.out);
}

void WaylandDesktop::resize(int width, int height) {
  std::string socket;
  for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
    // The rest of the name varies with the sway process, so the socket is found by its prefix and
    // passed to swaymsg explicitly, as environment() does not name it.
    if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) socket = entry.path();
  }
  const ProgramResult changed = client("swaymsg", {"-s", socket, "output", "HEADLESS-1", "mode",
                                                    std::to_string(width) + "x" + std::to_string(height)});
  if (changed.status != 0) throw std::runtime_error("swaymsg failed: " + changed.out + changed.err);
}

void WaylandDesktop::kill(Service service) {
  const char* name = service == Service::pipewire ? "pipewire"
                     : service == Service::portal ? "xdg-desktop-portal"
                                                  : "xdg-desktop-portal-wlr";
  // The names above must match those given to start(). Killing the same service twice throws
  // std::out_of_range here.
  const pid_t pid = services_.at(name);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // Once reaped, the identifier may be given to another process, so shutDown() must not signal it.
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
  // Throws std::out_of_range once kill() has removed one of these, so measure before taking a
  // service away.
  return {services_.at("sway"), services_.at("xdg-desktop-portal-wlr"), services_.at("pipewire")};
}

}  // namespace tovek::testing
