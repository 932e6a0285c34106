// The capture program on a private Wayland desktop, sway, GNOME Shell or
// KDE's KWin, where only the portal backend can record: the permission and
// its token, full-size takes, the refusals, and the services going away
// mid-take. KWin 5.27's virtual output sends its casts no picture: on KDE
// the permission, the refusals, the cast KWin sets up, PipeWire's loss and
// a window's take (KWin casts a window from the window's own changes) are
// checked.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/decoded_pictures.hpp"
#include "support/h264_stream.hpp"
#include "support/kde_desktop.hpp"
#include "support/live_program.hpp"
#include "support/run_program.hpp"
#include "support/stream_checks.hpp"
#include "support/wayland_desktop.hpp"

namespace tovek {
namespace {

using namespace std::chrono_literals;
using testing::expectColour;
using testing::Frame;
using testing::LiveProgram;
using testing::WaylandDesktop;
using Compositor = WaylandDesktop::Compositor;

std::string compositorName(Compositor compositor) {
  return compositor == Compositor::sway ? "Sway" : compositor == Compositor::gnome ? "GNOME" : "KDE";
}

// The desktops whose casts deliver pictures.
const auto kCompositors = ::testing::Values(Compositor::sway, Compositor::gnome);

// A small output, for the cases without a take; the KDE portal's dialog
// needs room.
std::pair<int, int> smallOutput(Compositor compositor) {
  return compositor == Compositor::kde ? std::pair{1920, 1080} : std::pair{640, 360};
}

// The "1" after the mode flag picks the display; RefusalsNameTheirReason passes "2" there to get
// "Display unavailable".
std::vector<std::string> displayArgs(int width, int height, int fps) {
  return {"--encoded-capture-v1", "1", std::to_string(width), std::to_string(height), std::to_string(fps),
          "4000000", "--test-allow-unmatched-parent"};
}

// Turns the desktop's name and value pairs into the map that runProgram takes. Each name gets a
// value, and a repeated name keeps its last one.
std::map<std::string, std::optional<std::string>> changes(const WaylandDesktop& desktop) {
  std::map<std::string, std::optional<std::string>> env;
  for (const auto& [name, value] : desktop.environment()) env[name] = value;
  return env;
}

// Runs the program to its end, with a limit of 30 s. No commands are sent, so a display run that
// starts well ends with status 0 and without a take.
testing::ProgramResult run(const WaylandDesktop& desktop, const std::vector<std::string>& args) {
  return testing::runProgram(testing::builtProgram("tovek-encoded-capture"),
                             {.args = args, .env = changes(desktop), .timeoutSeconds = 30});
}

// Leaves the program running, so that the test can send commands and disturb the desktop
// meanwhile. The caller owns it.
std::unique_ptr<LiveProgram> start(const WaylandDesktop& desktop, const std::vector<std::string>& args) {
  return std::make_unique<LiveProgram>(testing::builtProgram("tovek-encoded-capture"), args, desktop.environment());
}

// Asks for the permission; the desktop's person shares the screen.
testing::ProgramResult grant(WaylandDesktop& desktop) {
  testing::ProgramResult granted;
  desktop.answeringDialogs([&] { granted = run(desktop, {"--request-screen-recording"}); });
  return granted;
}

// A take that has begun: the permission granted, the program ready, "go" sent.
std::unique_ptr<LiveProgram> startTake(WaylandDesktop& desktop, const std::vector<std::string>& args) {
  const auto granted = grant(desktop);
  EXPECT_EQ(granted.status, 0) << granted.err;
  auto program = start(desktop, args);
  EXPECT_TRUE(program->waitFor("ready")) << program->err();
  program->command("go");
  return program;
}

std::string storedToken(const WaylandDesktop& desktop, const std::string& file = "restore-token") {
  std::ifstream in(desktop.stateHome() + "/tovek-encoded-capture/" + file);
  std::string token;
  std::getline(in, token);
  return token;
}

// The full text expected on stderr, with its newline, so comparing for equality also proves that
// nothing else was printed.
std::string fatal(const std::string& message) { return "encoded-capture: CaptureError(message: \"" + message + "\")\n"; }

class OnEachDesktop : public ::testing::TestWithParam<Compositor> {};

INSTANTIATE_TEST_SUITE_P(WaylandCapture, OnEachDesktop,
                         ::testing::Values(Compositor::sway, Compositor::gnome, Compositor::kde),
                         [](const auto& test) { return compositorName(test.param); });

TEST_P(OnEachDesktop, PermissionIsAskedOnceAndKept) {
  const auto [width, height] = smallOutput(GetParam());
  WaylandDesktop desktop(width, height, 0x000000, GetParam());
  // Without a token a run refuses before it asks the portal anything.
  const auto refused = run(desktop, displayArgs(320, 180, 30));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, fatal("Screen Recording permission unavailable; no permission requested"));
  EXPECT_TRUE(desktop.grantedTokens().empty()) << "the portal was asked";

  const auto granted = grant(desktop);
  ASSERT_EQ(granted.status, 0) << granted.err;
  EXPECT_EQ(granted.out + granted.err, "");
  const std::string token = storedToken(desktop);
  EXPECT_EQ(desktop.grantedTokens(), std::vector<std::string>{token});
  struct stat info{};
  ASSERT_EQ(::stat((desktop.stateHome() + "/tovek-encoded-capture/restore-token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A run restores the session with it and keeps it.
  EXPECT_EQ(run(desktop, displayArgs(320, 180, 30)).status, 0);
  EXPECT_EQ(storedToken(desktop), token);

  // Revoked by the user: the portal asks again (the wlroots one grants at
  // once, having no chooser), and the token it returns replaces the dead one.
  desktop.revoke(token);
  testing::ProgramResult again;
  desktop.answeringDialogs([&] { again = run(desktop, displayArgs(320, 180, 30)); });
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(storedToken(desktop), token);
  EXPECT_EQ(desktop.grantedTokens(), std::vector<std::string>{storedToken(desktop)});
}

TEST_P(OnEachDesktop, RefusalsNameTheirReason) {
  const auto [width, height] = smallOutput(GetParam());
  WaylandDesktop desktop(width, height, 0x000000, GetParam());
  ASSERT_EQ(grant(desktop).status, 0);

  // The screen's grant is no window's: a window take refuses, asking the
  // portal only whether it casts windows (the wlroots one does not).
  const auto window = run(desktop, {"--encoded-capture-v1", "--window", "1", "320", "180", "30", "1000000"});
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.err, fatal(GetParam() == Compositor::sway
                                  ? "Window capture unavailable on Wayland: the screen cast portal offers no windows"
                                  : "Window capture unavailable on Wayland: no window granted "
                                    "(--request-window-recording grants one)"));
  EXPECT_EQ(desktop.grantedTokens().size(), 1u) << "the portal was asked for a window";
  if (GetParam() == Compositor::sway) {
    const auto request = run(desktop, {"--request-window-recording"});
    EXPECT_EQ(request.status, 1);
    EXPECT_EQ(request.err, fatal("Screen Recording permission not granted: the screen cast portal of this desktop "
                                 "offers no windows"));
  }

  // Without a parent of its own to leave out, a display take does not ask for one.
  EXPECT_EQ(run(desktop, {"--encoded-capture-v1", "1", "320", "180", "30", "1000000"}).status, 0);

  const auto display = run(desktop, {"--encoded-capture-v1", "2", "320", "180", "30", "1000000"});
  EXPECT_EQ(display.status, 1);
  EXPECT_EQ(display.err, fatal("Display unavailable"));

  // The portal's backend is gone: the portal refuses the session.
  desktop.kill(WaylandDesktop::Service::portalBackend);
  const auto gone = run(desktop, displayArgs(320, 180, 30));
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err.rfind("encoded-capture: Error Domain=", 0), 0u) << gone.err;
  EXPECT_NE(gone.err.find("Screen cast unavailable: "), std::string::npos) << gone.err;

  const auto request = run(desktop, {"--request-screen-recording"});
  EXPECT_EQ(request.status, 1);
  EXPECT_EQ(request.err.rfind("encoded-capture: CaptureError(message: \"Screen Recording permission not granted: ", 0),
            0u)
      << request.err;
}

class FullSizeTake : public ::testing::TestWithParam<std::tuple<Compositor, int>> {};

INSTANTIATE_TEST_SUITE_P(WaylandCapture, FullSizeTake, ::testing::Combine(kCompositors, ::testing::Values(30, 60)),
                         [](const auto& test) {
                           return compositorName(std::get<0>(test.param)) + "_" +
                                  std::to_string(std::get<1>(test.param)) + "fps";
                         });

TEST_P(FullSizeTake, ShowsWhatWasPaintedOnePacketPerInterval) {
  const auto [compositor, fps] = GetParam();
  WaylandDesktop desktop(1920, 1080, 0x3060c0, compositor);
  auto program = startTake(desktop, displayArgs(1920, 1080, fps));
  std::this_thread::sleep_for(1s);
  desktop.paint(0xc03030);
  std::this_thread::sleep_for(1s);  // a static screen from here on
  program->command("stop");
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  testing::expectWellFormedStream(frames);
  const auto packets = testing::packets(frames);
  const std::int64_t interval = 1'000'000 / fps;
  const std::int64_t end = packets.back().header["ptsUs"].get<std::int64_t>() +
                           packets.back().header["durationUs"].get<std::int64_t>();
  // A static screen (the last 0.7 s) goes on giving packets at the take's
  // rate. The share of intervals with a packet depends on the encoder
  // keeping up on this shared machine: the benchmark measures it; here only
  // a gross loss fails.
  const auto packetsFrom = [&](std::int64_t fromUs) {
    return double(std::count_if(packets.begin(), packets.end(), [&](const Frame& packet) {
      return packet.header["ptsUs"].get<std::int64_t>() >= fromUs;
    }));
  };
  const double share = packetsFrom(0) / double(end / interval);
  EXPECT_GE(share, 0.5) << "over " << end << " µs";
  EXPECT_GE(packetsFrom(end - 700'000) / double(700'000 / interval), 0.8 * share) << "in the static last 0.7 s";
  const auto pictures = testing::decodePictures(frames, 1920, 1080);
  ASSERT_EQ(pictures.size(), packets.size());
  for (const auto& [x, y] : {std::pair{10, 10}, std::pair{960, 540}, std::pair{1900, 1070}}) {
    expectColour(pictures.front().at(x, y), {0x30, 0x60, 0xc0}, "first picture at " + std::to_string(x));
    expectColour(pictures.back().at(x, y), {0xc0, 0x30, 0x30}, "last picture at " + std::to_string(x));
  }
  EXPECT_EQ(program->err(), "");
}

TEST_P(OnEachDesktop, ASizeChangeMidTakeKeepsRecordingScaled) {
  WaylandDesktop desktop(640, 360, 0x3060c0, GetParam());
  if (!desktop.canResize()) GTEST_SKIP() << "the output of this desktop cannot change its size in a take here";
  auto program = startTake(desktop, displayArgs(320, 180, 30));
  std::this_thread::sleep_for(500ms);
  desktop.resize(1280, 720);
  desktop.paint(0xc03030);
  std::this_thread::sleep_for(800ms);
  program->command("stop");
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  testing::expectWellFormedStream(frames);
  const auto pictures = testing::decodePictures(frames, 320, 180);
  ASSERT_EQ(pictures.size(), testing::packets(frames).size());
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{160, 90}, std::pair{315, 175}}) {
    expectColour(pictures.front().at(x, y), {0x30, 0x60, 0xc0}, "before, at " + std::to_string(x));
    expectColour(pictures.back().at(x, y), {0xc0, 0x30, 0x30}, "after, at " + std::to_string(x));
  }
}

class LostService : public ::testing::TestWithParam<std::tuple<Compositor, WaylandDesktop::Service>> {};

INSTANTIATE_TEST_SUITE_P(WaylandCapture, LostService,
                         ::testing::Combine(kCompositors, ::testing::Values(WaylandDesktop::Service::portal,
                                                                            WaylandDesktop::Service::pipewire)),
                         [](const auto& test) {
                           return compositorName(std::get<0>(test.param)) + "_" +
                                  (std::get<1>(test.param) == WaylandDesktop::Service::portal ? "Portal" : "PipeWire");
                         });

TEST_P(LostService, EndsTheRunWithAFatalReportWithinASecond) {
  const auto [compositor, service] = GetParam();
  WaylandDesktop desktop(640, 360, 0x30c060, compositor);
  auto program = startTake(desktop, displayArgs(320, 180, 30));
  std::this_thread::sleep_for(400ms);
  desktop.kill(service);
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_EQ(program->wait(5s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
  EXPECT_EQ(program->err().rfind("encoded-capture: Error Domain=", 0), 0u) << program->err();
  EXPECT_NE(program->err().find("The screen cast ended: "), std::string::npos) << program->err();
}

std::vector<std::string> windowArgs(std::uint32_t window, int width, int height) {
  return {"--encoded-capture-v1", "--window", std::to_string(window), std::to_string(width), std::to_string(height),
          "30", "2000000"};
}

nlohmann::json rect(double x, double y, double width, double height) {
  return {{"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

// The desktop's person picks the window in the portal's dialog.
testing::ProgramResult grantWindow(WaylandDesktop& desktop) {
  testing::ProgramResult granted;
  desktop.answeringDialogs([&] { granted = run(desktop, {"--request-window-recording"}); });
  return granted;
}

// GNOME's portal casts one window of the desktop's choosing (the wlroots one
// casts none: RefusalsNameTheirReason). The window has a title and an
// application id, which GNOME's portal keeps to find it again.
TEST(WaylandWindowCapture, GNOME_AGrantedWindowIsRecordedUntilItCloses) {
  WaylandDesktop desktop(1280, 720, 0x000000, Compositor::gnome);
  desktop.openWindow("Window test", 400, 300, 0x3060c0);

  // Nothing granted: refused before the portal is asked for a cast.
  const auto refused = run(desktop, windowArgs(1, 320, 180));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, fatal("Window capture unavailable on Wayland: no window granted "
                               "(--request-window-recording grants one)"));
  EXPECT_TRUE(desktop.grantedTokens().empty()) << "the portal was asked";

  const auto granted = grantWindow(desktop);
  ASSERT_EQ(granted.status, 0) << granted.err;
  EXPECT_EQ(granted.out + granted.err, "");
  const std::string token = storedToken(desktop, "window-restore-token");
  EXPECT_EQ(desktop.grantedTokens(), std::vector<std::string>{token});
  EXPECT_EQ(storedToken(desktop), "") << "the screen's grant is another";
  struct stat info{};
  ASSERT_EQ(::stat((desktop.stateHome() + "/tovek-encoded-capture/window-restore-token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // From here on nobody answers a dialog: the token restores the grant.
  // It holds one window, window 1; the X11 self-test window is none.
  std::vector<std::string> testWindow = windowArgs(0, 320, 180);
  testWindow.push_back("--test-window");
  for (const auto& [args, message] :
       {std::pair{windowArgs(2, 320, 180), std::string("Window unavailable")},
        std::pair{testWindow, std::string("Window capture unavailable on Wayland: the self-test window is an X11 window")}}) {
    const auto other = run(desktop, args);
    EXPECT_EQ(other.status, 1) << args[2];
    EXPECT_EQ(other.err, fatal(message)) << args[2];
  }

  auto program = start(desktop, windowArgs(1, 320, 180));
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  program->command("go");
  std::this_thread::sleep_for(700ms);
  desktop.resizeWindow(600, 200, 0xc03030);
  std::this_thread::sleep_for(700ms);
  desktop.closeWindow();
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  testing::expectWellFormedStream(frames);
  std::vector<nlohmann::json> geometry;
  for (const Frame& frame : frames) {
    if (frame.header["kind"] == "geometry") geometry.push_back(frame.header);
  }
  // The portal says nothing of where a window is: its frame lies at 0, 0.
  // One message for the window as it was, one for its new size.
  ASSERT_EQ(geometry.size(), 2u) << nlohmann::json(geometry).dump();
  EXPECT_EQ(geometry.front()["frame"], rect(0, 0, 400, 300));
  EXPECT_EQ(geometry.front()["content"], rect(0, 0, 240, 180));
  EXPECT_EQ(geometry.back()["frame"], rect(0, 0, 600, 200));
  EXPECT_EQ(geometry.back()["content"], rect(0, 0, 320, 106.667));

  const auto pictures = testing::decodePictures(frames, 320, 180);
  ASSERT_EQ(pictures.size(), testing::packets(frames).size());
  expectColour(pictures.front().at(120, 90), {0x30, 0x60, 0xc0}, "the window at first");
  expectColour(pictures.front().at(300, 90), {0, 0, 0}, "beside the window at first");
  expectColour(pictures.back().at(160, 50), {0xc0, 0x30, 0x30}, "the window resized");
  expectColour(pictures.back().at(160, 160), {0, 0, 0}, "below the window resized");

  ASSERT_EQ(frames.back().header["kind"], "end");
  const std::int64_t endUs = frames.back().header["endUs"].get<std::int64_t>();
  EXPECT_EQ(program->err(), "encoded-capture: window closed, take ended at " + std::to_string(endUs) + " us\n");
  EXPECT_EQ(storedToken(desktop, "window-restore-token"), token);

  // Another window of the same application with the same title, as after
  // a restart of it, is the granted one too.
  desktop.openWindow("Window test", 320, 240, 0x30c060);
  auto again = start(desktop, windowArgs(1, 320, 240));
  ASSERT_TRUE(again->waitFor("ready")) << again->err();
  again->command("go");
  std::this_thread::sleep_for(300ms);
  again->command("stop");
  ASSERT_EQ(again->wait(), 0) << again->err();
  const auto reopened = again->frames();
  testing::expectWellFormedStream(reopened);
  expectColour(testing::decodePictures(reopened, 320, 240).back().at(160, 120), {0x30, 0xc0, 0x60}, "reopened");
}

// GNOME's portal finds a granted window again by its application and a
// title close to the granted one's; for any other it shows its dialog
// again, which a run does not wait for.
TEST(WaylandWindowCapture, GNOME_AGrantWhoseWindowIsGoneIsRefused) {
  WaylandDesktop desktop(1280, 720, 0x000000, Compositor::gnome);
  desktop.openWindow("Window test", 400, 300, 0x3060c0);
  ASSERT_EQ(grantWindow(desktop).status, 0);
  desktop.closeWindow();
  desktop.openWindow("Another document", 400, 300, 0x3060c0);
  const auto refused = run(desktop, windowArgs(1, 320, 180));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "encoded-capture: Error Domain=SCStreamErrorDomain Code=-3802 \"Screen cast unavailable: the "
                         "portal did not find the granted window again; --request-window-recording grants one\"\n");
}

// Only the window's own stream going away is its closing: PipeWire lost
// during a window take is a failure, as in a display take.
TEST(WaylandWindowCapture, GNOME_PipeWireLostDuringAWindowTakeIsAFailure) {
  WaylandDesktop desktop(1280, 720, 0x000000, Compositor::gnome);
  desktop.openWindow("Window test", 400, 300, 0x3060c0);
  ASSERT_EQ(grantWindow(desktop).status, 0);
  auto program = start(desktop, windowArgs(1, 320, 180));
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  program->command("go");
  std::this_thread::sleep_for(400ms);
  desktop.kill(WaylandDesktop::Service::pipewire);
  EXPECT_EQ(program->wait(5s), 1);
  EXPECT_EQ(program->err().rfind("encoded-capture: Error Domain=", 0), 0u) << program->err();
  EXPECT_NE(program->err().find("The screen cast ended: "), std::string::npos) << program->err();
  const auto frames = program->frames();
  EXPECT_TRUE(frames.empty() || frames.back().header["kind"] != "end");
}

// KWin's cast as PipeWire has it, once linked to the program's stream.
struct Cast {
  std::string state;
  std::string format;
  int width = 0, height = 0;
};

std::optional<Cast> linkedKwinCast(const WaylandDesktop& desktop) {
  const testing::ProgramResult dumped = desktop.client("pw-dump", {});
  const auto objects = nlohmann::json::parse(dumped.out, nullptr, false);
  if (dumped.status != 0 || !objects.is_array()) return std::nullopt;
  std::map<int, nlohmann::json> nodes;
  for (const auto& object : objects) {
    if (object.value("type", "") == "PipeWire:Interface:Node") nodes[object["id"].get<int>()] = object["info"];
  }
  const auto name = [&](int id) { return nodes.contains(id) ? nodes[id]["props"].value("node.name", "") : ""; };
  for (const auto& object : objects) {
    if (object.value("type", "") != "PipeWire:Interface:Link") continue;
    const int from = object["info"].value("output-node-id", -1);
    if (name(from) != "kwin_wayland" || name(object["info"].value("input-node-id", -1)) != "tovek-encoded-capture") {
      continue;
    }
    Cast cast{.state = nodes[from].value("state", "")};
    const auto formats = nodes[from]["params"].value("Format", nlohmann::json::array());
    if (!formats.empty()) {
      cast.format = formats[0].value("format", "");
      cast.width = formats[0]["size"].value("width", 0);
      cast.height = formats[0]["size"].value("height", 0);
    }
    return cast;
  }
  return std::nullopt;
}

// The program's run with KWin streaming to it: the cast linked and running
// with its format fixed, or what there was after 15 s.
std::optional<Cast> runningKwinCast(const WaylandDesktop& desktop) {
  std::optional<Cast> cast;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!((cast = linkedKwinCast(desktop)) && cast->state == "running" && !cast->format.empty()) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  return cast;
}

TEST(KdeCast, TheTokenRestoresTheWholeOutputWithoutADialog) {
  WaylandDesktop desktop(1920, 1080, 0x000000, Compositor::kde);
  ASSERT_EQ(grant(desktop).status, 0);
  const std::string token = storedToken(desktop);
  for (int run = 0; run < 2; ++run) {
    auto program = start(desktop, displayArgs(320, 180, 30));
    const auto cast = runningKwinCast(desktop);
    ASSERT_TRUE(cast) << "KWin's cast never reached the program; " << program->err();
    EXPECT_EQ(cast->state, "running");
    // 32-bit pixels in memory, the size of the output, whatever the take's size.
    EXPECT_EQ(cast->format, "BGRA");
    EXPECT_EQ(cast->width, 1920);
    EXPECT_EQ(cast->height, 1080);
    EXPECT_FALSE(testing::kde::portalDialogShown(desktop.environment())) << "the restored session asked again";
    program->closeInput();
    EXPECT_EQ(program->wait(), 0) << program->err();
    EXPECT_EQ(program->err(), "");
    EXPECT_EQ(storedToken(desktop), token);
  }
}

// Nobody answers the dialog: the person who asked gives up with one Ctrl-C
// or SIGTERM, as the takes' input does not hold them here.
TEST(KdeCast, ARequestWaitingOnTheDialogEndsOnTheFirstSignal) {
  WaylandDesktop desktop(1920, 1080, 0x000000, Compositor::kde);
  const auto dialogShownWithin = [&](bool shown) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (testing::kde::portalDialogShown(desktop.environment()) != shown) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  };
  for (const int signal : {SIGTERM, SIGINT}) {
    auto request = start(desktop, {"--request-screen-recording"});
    ASSERT_TRUE(dialogShownWithin(true)) << request->err();
    ::kill(request->pid(), signal);
    EXPECT_EQ(request->wait(2s), -signal) << strsignal(signal);
    EXPECT_EQ(storedToken(desktop), "") << strsignal(signal);
    EXPECT_TRUE(dialogShownWithin(false)) << strsignal(signal) << ": the dialog stays after its request";
  }
}

// KWin casts a granted window from the window's own changes, which its
// virtual output does not stop: the take records it until it closes.
// KWin 5.27 keeps the cast at the window's first size through a resize, so
// no second "geometry" is asked for here (docs/wayland-desktops.md).
TEST(KdeCast, AGrantedWindowIsRecordedUntilItCloses) {
  WaylandDesktop desktop(1920, 1080, 0x000000, Compositor::kde);
  desktop.openWindow("Window test", 400, 300, 0x3060c0);
  ASSERT_EQ(grantWindow(desktop).status, 0);
  EXPECT_FALSE(storedToken(desktop, "window-restore-token").empty());
  auto program = start(desktop, windowArgs(1, 320, 180));
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  EXPECT_FALSE(testing::kde::portalDialogShown(desktop.environment())) << "the token restores the grant";
  program->command("go");
  std::this_thread::sleep_for(2s);
  desktop.closeWindow();
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  testing::expectWellFormedStream(frames);
  const auto geometry = std::find_if(frames.begin(), frames.end(),
                                     [](const Frame& frame) { return frame.header["kind"] == "geometry"; });
  ASSERT_NE(geometry, frames.end());
  EXPECT_EQ(geometry->header["frame"], rect(0, 0, 400, 300));
  EXPECT_EQ(geometry->header["content"], rect(0, 0, 240, 180));
  const auto pictures = testing::decodePictures(frames, 320, 180);
  ASSERT_GE(pictures.size(), 30u) << "a second of video at least";
  expectColour(pictures.back().at(120, 90), {0x30, 0x60, 0xc0}, "the window");
  expectColour(pictures.back().at(300, 90), {0, 0, 0}, "beside the window");
  ASSERT_EQ(frames.back().header["kind"], "end");
  const std::int64_t endUs = frames.back().header["endUs"].get<std::int64_t>();
  EXPECT_EQ(program->err(), "encoded-capture: window closed, take ended at " + std::to_string(endUs) + " us\n");
}

TEST(KdeCast, LosingPipeWireEndsTheRunWithAFatalReportWithinASecond) {
  WaylandDesktop desktop(1920, 1080, 0x000000, Compositor::kde);
  ASSERT_EQ(grant(desktop).status, 0);
  auto program = start(desktop, displayArgs(320, 180, 30));
  ASSERT_TRUE(runningKwinCast(desktop)) << program->err();
  desktop.kill(WaylandDesktop::Service::pipewire);
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_EQ(program->wait(5s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 1s);
  EXPECT_EQ(program->err().rfind("encoded-capture: Error Domain=", 0), 0u) << program->err();
  EXPECT_NE(program->err().find("The screen cast ended: "), std::string::npos) << program->err();
}

}  // namespace
}  // namespace tovek
