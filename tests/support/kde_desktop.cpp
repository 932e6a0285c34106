#include "support/kde_desktop.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/repeating_alongside.hpp"
#include "support/run_program.hpp"

namespace tovek::testing::kde {

namespace {

using namespace std::chrono_literals;

constexpr const char* kInstalledKwin = "/usr/bin/kwin_wayland";
constexpr const char* kPortalWindowClass = "org.freedesktop.impl.portal.desktop.kde";
constexpr const char* kMarker = "tovek-portal-window";

// Where the dialog (656 × 567 with KWin's title bar) has the output's card
// and "Share", from its top-left corner. The first card is "New Virtual
// Output", which would make KWin add an output for the cast.
constexpr int kOutputCardX = 481, kOutputCardY = 254;
constexpr int kShareX = 518, kShareY = 542;

struct Place {
  int x = 0, y = 0;
};

EnvironmentChanges changes(const std::map<std::string, std::string>& env) {
  EnvironmentChanges out;
  for (const auto& [name, value] : env) out[name] = value;
  return out;
}

ProgramResult run(const std::map<std::string, std::string>& env, const std::string& program,
                  const std::vector<std::string>& args) {
  return runProgram(installedProgram(program), {.args = args, .env = changes(env), .timeoutSeconds = 20});
}

std::string root(const std::map<std::string, std::string>& env) {
  return std::filesystem::path(env.at("XDG_DATA_HOME")).parent_path();
}

ProgramResult kwinCall(const std::map<std::string, std::string>& env, const std::string& path,
                       const std::string& method, const std::vector<std::string>& args) {
  std::vector<std::string> call{"call", "--session", "--dest", "org.kde.KWin", "--object-path", path, "--method",
                                method};
  call.insert(call.end(), args.begin(), args.end());
  return run(env, "gdbus", call);
}

// The portal's window as KWin places it, asked through KWin's scripting
// interface: the script prints it to KWin's log.
std::optional<Place> portalWindow(const std::map<std::string, std::string>& env) {
  static int scripts = 0;
  const std::string name = std::string(kMarker) + "-" + std::to_string(++scripts);
  const std::string dir = root(env);
  const std::string script = dir + "/" + name + ".js";
  {
    std::ofstream out(script);
    out << "var windows = workspace.clientList();\n"
           "for (var i = 0; i < windows.length; ++i) {\n"
           "  var w = windows[i];\n"
           "  if (w.resourceClass == '"
        << kPortalWindowClass
        << "') print('" << name << " ' + w.frameGeometry.x + ' ' + w.frameGeometry.y);\n"
           "}\n"
           "print('"
        << name << " end');\n";
  }
  const ProgramResult loaded =
      kwinCall(env, "/Scripting", "org.kde.kwin.Scripting.loadScript", {script, name});
  std::string id;
  for (char c : loaded.out) {
    if (c >= '0' && c <= '9') id += c;
  }
  if (loaded.status != 0 || id.empty()) throw std::runtime_error("KWin loads no script: " + loaded.err);
  kwinCall(env, "/" + id, "org.kde.kwin.Script.run", {});

  std::optional<Place> found;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    std::ifstream log(dir + "/kwin_wayland.log");
    std::string line;
    while (std::getline(log, line)) {
      const auto at = line.find(name + " ");
      if (at == std::string::npos) continue;
      std::istringstream words(line.substr(at + name.size() + 1));
      Place place;
      if (words >> place.x >> place.y) {
        found = place;
      } else {
        ended = true;
      }
    }
  }
  kwinCall(env, "/Scripting", "org.kde.kwin.Scripting.unloadScript", {name});
  std::filesystem::remove(script);
  if (!ended) throw std::runtime_error("KWin did not run the script that finds the portal's window");
  return found;
}

void press(const std::map<std::string, std::string>& env, const std::vector<std::string>& actions) {
  EnvironmentChanges input = changes(env);
  const ProgramResult done =
      runProgram(builtProgram("tovek-kwin-fake-input"), {.args = actions, .env = input, .timeoutSeconds = 10});
  if (done.status != 0) throw std::runtime_error("the test's input failed: " + done.err);
}


// Shares the screen in the portal's dialog if KWin shows one: false if it
// shows none, or the dialog is still open after the clicks.
bool shareScreen(const std::map<std::string, std::string>& env) {
  const std::optional<Place> dialog = portalWindow(env);
  if (!dialog) return false;
  // The dialog lays itself out after KWin maps it. A click that came too
  // soon costs one more round: the card toggles at each click, so every
  // second round finds it chosen when "Share" is clicked.
  std::this_thread::sleep_for(1s);
  press(env, {"click", std::to_string(dialog->x + kOutputCardX), std::to_string(dialog->y + kOutputCardY), "wait",
              "500", "click", std::to_string(dialog->x + kShareX), std::to_string(dialog->y + kShareY)});
  const auto closing = std::chrono::steady_clock::now() + 3s;
  while (portalWindow(env)) {
    if (std::chrono::steady_clock::now() > closing) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

}  // namespace

std::vector<std::string> prepareKwin(const std::string& root, int width, int height) {
  const std::string copy = root + "/kwin_wayland";
  // A plain copy carries no extended attributes, so no file capability.
  std::filesystem::copy_file(kInstalledKwin, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

  // KWin grants its fake-input protocol to a program whose .desktop file
  // asks for it and whose Exec is the program's own path.
  std::filesystem::create_directories(root + "/data/applications");
  std::ofstream entry(root + "/data/applications/tovek-kwin-fake-input.desktop");
  entry << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=tovek test input\n"
           "NoDisplay=true\n"
           "Exec="
        << std::filesystem::canonical(builtProgram("tovek-kwin-fake-input")).string()
        << "\n"
           "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n";
  if (!entry) throw std::runtime_error("cannot write the test input's .desktop file");
  return {copy, "--virtual", "--width", std::to_string(width), "--height", std::to_string(height),
          "--no-lockscreen"};
}

bool portalDialogShown(const std::map<std::string, std::string>& env) { return portalWindow(env).has_value(); }

void answeringDialogs(const std::map<std::string, std::string>& env, const std::function<void()>& work) {
  repeatingAlongside(
      [&] {
        if (!shareScreen(env)) std::this_thread::sleep_for(100ms);
      },
      work);
}

}  // namespace tovek::testing::kde
