// The built capture program recording a private X server, and a private
// Wayland desktop where the scenarios hold on both: takes driven by stamped
// commands in real time, the set-up's refusals, and the video read back by
// ffmpeg.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/test_windows.hpp"
#include "support/decoded_pictures.hpp"
#include "support/h264_stream.hpp"
#include "support/live_program.hpp"
#include "support/run_program.hpp"
#include "support/stream_checks.hpp"
#include "support/test_desktop.hpp"
#include "support/xvfb.hpp"

namespace tovek {
namespace {

using namespace std::chrono_literals;
using testing::Frame;
using testing::LiveProgram;
using testing::DesktopKind;
using testing::expectColour;
using testing::Rgb;
using testing::TestDesktop;
using testing::Xvfb;

// The tests' screens are 640x360, so screen point (x, y) lands at (x / 2, y / 2) in a picture of
// the whole screen. decode() splits its output by this size, so a take handed to it must have been
// asked for at exactly 320x180.
constexpr int kWidth = 320, kHeight = 180;  // half the screen

// The default flag lets a take start although the test process has no window of its own to
// exclude; without it the set-up refuses, as the last row of the refusals table shows. Passing {}
// drops the flag, for the test that wants the parent's window left out.
std::vector<std::string> captureArgs(std::vector<std::string> extra = {"--test-allow-unmatched-parent"}) {
  std::vector<std::string> args = {"--encoded-capture-v1", "1", std::to_string(kWidth), std::to_string(kHeight),
                                   "30", "1000000"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::unique_ptr<LiveProgram> start(const Xvfb& xvfb, const std::vector<std::string>& args = captureArgs()) {
  return std::make_unique<LiveProgram>(testing::builtProgram("tovek-encoded-capture"), args,
                                       std::map<std::string, std::string>{{"DISPLAY", xvfb.display()}});
}

// beforeTake() has to run ahead of the launch, and the environment is read after it, so each take
// on the same desktop needs its own call through here.
std::unique_ptr<LiveProgram> start(TestDesktop& desktop) {
  desktop.beforeTake();
  return std::make_unique<LiveProgram>(testing::builtProgram("tovek-encoded-capture"), captureArgs(),
                                       desktop.environment());
}

// Scenarios that must hold whichever backend records the screen.
class OnBothBackends : public ::testing::TestWithParam<DesktopKind> {
 protected:
  // Each test gets a fresh desktop, so one that loses its display service cannot spoil the next.
  // The size must stay twice kWidth by kHeight.
  void SetUp() override { desktop = TestDesktop::make(GetParam(), 640, 360); }
  std::unique_ptr<TestDesktop> desktop;
};

// The last argument turns the desktop kind into the test's name suffix; GoogleTest needs these to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CaptureProgram, OnBothBackends,
                         ::testing::Values(DesktopKind::x11, DesktopKind::wayland, DesktopKind::gnome),
                         [](const auto& test) { return testing::desktopName(test.param); });

std::vector<testing::DecodedPicture> decode(const std::vector<Frame>& frames) {
  return testing::decodePictures(frames, kWidth, kHeight);
}

// Entry i belongs to frames[i], so positions found here can index the frames too. The headers are
// const, and a const JSON object may only be indexed by a key it has, so every frame must carry a
// "kind".
std::vector<std::string> kinds(const std::vector<Frame>& frames) {
  std::vector<std::string> list;
  for (const auto& frame : frames) list.push_back(frame.header["kind"]);
  return list;
}

TEST_P(OnBothBackends, RecordsWhatIsOnTheScreen) {
  // Painted before the launch, so that even the first picture has this colour; the second colour
  // comes halfway through the take.
  desktop->paint(0x3060c0);
  auto program = start(*desktop);
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  program->command("go");
  std::this_thread::sleep_for(700ms);
  desktop->paint(0xc03030);
  std::this_thread::sleep_for(700ms);
  program->command("stop");
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  testing::expectWellFormedStream(frames);
  const auto list = kinds(frames);
  // Stops here on a short stream, since the checks below index entry 1 and the back: one frame
  // ahead of the config, the config, a packet and the end make four.
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[1], "config");
  EXPECT_EQ(list.back(), "end");
  const auto packets = testing::packets(frames);
  // Two waits of 700 ms at 30 frames a second give about 42 packets, so this bound leaves a slow
  // machine half of them. It also makes front() and back() valid below.
  ASSERT_GT(packets.size(), 20u);
  EXPECT_EQ(packets.front().header["ptsUs"], 0);
  EXPECT_EQ(frames[1].header["width"], kWidth);
  EXPECT_EQ(frames[1].header["height"], kHeight);

  const auto pictures = decode(frames);
  ASSERT_EQ(pictures.size(), packets.size());
  expectColour(pictures.front().at(kWidth / 2, kHeight / 2), {0x30, 0x60, 0xc0}, "first picture");
  expectColour(pictures.back().at(kWidth / 2, kHeight / 2), {0xc0, 0x30, 0x30}, "last picture");
  EXPECT_EQ(program->err(), "");
}

TEST_P(OnBothBackends, CommandsTakeEffectAtTheirStamps) {
  auto program = start(*desktop);
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  const std::int64_t go = program->command("go");
  std::this_thread::sleep_for(700ms);
  // The stamp lies 150 ms in the past: a pause sent about 700 ms after "go" takes effect at about
  // 550 ms, and the video must end there and not where the command arrived.
  const std::int64_t pause = program->command("pause", -150'000);
  std::this_thread::sleep_for(300ms);
  program->command("resume");
  std::this_thread::sleep_for(800ms);
  // About 1800 ms after "go" this is stamped near 1300 ms, still later than the resume near 1000
  // ms. Packets already sent cannot be taken back, so the stop is clamped and reported, yet the
  // run still succeeds.
  program->command("stop", -500'000);  // inside video already sent
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  testing::expectWellFormedStream(frames);
  const auto packets = testing::packets(frames);
  // Stamps and packet times are both in microseconds, and packet times start at "go", so the
  // difference is the pause's place in the video.
  const std::int64_t cut = pause - go;
  bool cutFound = false;
  // Stopping one short keeps packets[i + 1] valid, and an empty list runs no rounds. A cut at the
  // very last packet is not counted, so the test also fails when nothing follows the resume.
  for (std::size_t i = 0; i + 1 < packets.size(); ++i) {
    const std::int64_t end = packets[i].header["ptsUs"].get<std::int64_t>() + packets[i].header["durationUs"].get<std::int64_t>();
    // Exact equality means the last packet before the pause has its duration trimmed to the stamp.
    // The next one starts at the same time, so the paused stretch, some 450 ms here, leaves no gap
    // in the video.
    if (end == cut) {
      cutFound = true;
      EXPECT_EQ(packets[i + 1].header["ptsUs"], cut);
      EXPECT_EQ(packets[i + 1].header["keyframe"], true) << "the frame after resume";
    }
  }
  EXPECT_TRUE(cutFound) << "no packet ends at the pause's stamp, " << cut;
  // Only the fixed part is matched, because the amount clamped varies from run to run.
  EXPECT_NE(program->err().find("encoded-capture: late command clamped by "), std::string::npos) << program->err();
  EXPECT_EQ(frames.back().header["kind"], "end");
  EXPECT_EQ(decode(frames).size(), packets.size());
}

// Each block destroys its program before the next one starts on the shared desktop. Losing the
// display service comes last, as no later take could use that desktop.
TEST_P(OnBothBackends, EndsOfARunWithoutStop) {
  {
    auto program = start(*desktop);  // standard input closes mid-take
    ASSERT_TRUE(program->waitFor("ready"));
    program->command("go");
    std::this_thread::sleep_for(400ms);
    program->closeInput();
    EXPECT_EQ(program->wait(), 0);
    // The exit status is 0 as after a proper stop, so the missing "end" frame is what tells an
    // abandoned take from a finished one.
    EXPECT_NE(kinds(program->frames()).back(), "end");
    EXPECT_EQ(program->err(), "");
  }
  {
    auto program = start(*desktop);  // "stop" before "go"
    ASSERT_TRUE(program->waitFor("ready"));
    program->command("stop");
    EXPECT_EQ(program->wait(), 1);
    EXPECT_EQ(program->err(), "encoded-capture: CaptureError(message: \"No video received\")\n");
  }
  {
    auto program = start(*desktop);  // the X server or the portal goes away mid-take
    ASSERT_TRUE(program->waitFor("ready"));
    program->command("go");
    std::this_thread::sleep_for(300ms);
    desktop->loseDisplayService();
    EXPECT_EQ(program->wait(10s), 1);
    // The wording depends on the backend, so only the prefix is checked; rfind from position 0 can
    // match nowhere but at the start.
    EXPECT_EQ(program->err().rfind("encoded-capture: ", 0), 0u) << program->err();
  }
}

TEST(CaptureProgram, SetUpRefusalsOnARealServer) {
  Xvfb xvfb(640, 360);
  const auto fatal = [](const std::string& message) {
    return "encoded-capture: CaptureError(message: \"" + message + "\")\n";
  };
  const std::string display = "Dimensions must preserve display aspect and cannot upscale";
  // The screen is 640x360. A source rect at 440,260 of 200x100 ends exactly at 640,360 and passes,
  // while 441 reaches one column too far. For a 200x100 source, 200x96 breaks the 2:1 shape, and
  // 204x102 keeps it but is larger than the source.
  const struct {
    std::vector<std::string> args;
    std::string message;  // "" when the set-up passes
  } cases[] = {
      {{"--encoded-capture-v1", "0", "320", "180", "30", "1000000", "--test-allow-unmatched-parent"}, "Display unavailable"},
      {{"--encoded-capture-v1", "2", "320", "180", "30", "1000000", "--test-allow-unmatched-parent"}, "Display unavailable"},
      {{"--encoded-capture-v1", "1", "640", "360", "30", "1000000", "--test-allow-unmatched-parent"}, ""},
      {{"--encoded-capture-v1", "1", "642", "362", "30", "1000000", "--test-allow-unmatched-parent"}, display},
      {{"--encoded-capture-v1", "1", "320", "200", "30", "1000000", "--test-allow-unmatched-parent"}, display},
      {{"--encoded-capture-v1", "1", "200", "100", "30", "1000000", "--source-rect", "440", "260", "200", "100",
        "--test-allow-unmatched-parent"}, ""},
      {{"--encoded-capture-v1", "1", "200", "100", "30", "1000000", "--source-rect", "441", "260", "200", "100",
        "--test-allow-unmatched-parent"}, "Source rect must lie inside the display"},
      {{"--encoded-capture-v1", "1", "200", "96", "30", "1000000", "--source-rect", "0", "0", "200", "100",
        "--test-allow-unmatched-parent"}, "Dimensions must preserve source aspect"},
      {{"--encoded-capture-v1", "1", "204", "102", "30", "1000000", "--source-rect", "0", "0", "200", "100",
        "--test-allow-unmatched-parent"}, "Dimensions cannot upscale the source"},
      {{"--encoded-capture-v1", "1", "320", "180", "30", "1000000"}, "Cannot identify recording application for exclusion"},
  };
  for (const auto& c : cases) {
    // End of input at once: a set-up that passes ends as a cancelled take.
    const auto result = testing::runProgram(testing::builtProgram("tovek-encoded-capture"),
                                            {.args = c.args, .env = {{"DISPLAY", xvfb.display()}}});
    // Arguments 2 and 3 are the width and height in every row, which names the failing case.
    EXPECT_EQ(result.status, c.message.empty() ? 0 : 1) << c.args[2] << "x" << c.args[3];
    EXPECT_EQ(result.err, c.message.empty() ? "" : fatal(c.message)) << c.args[2] << "x" << c.args[3];
  }
}

TEST(CaptureProgram, TheRecordingApplicationsWindowIsLeftOut) {
  Xvfb xvfb(640, 360);
  xvfb.client("xsetroot", {"-solid", "#202020"});
  testing::TestWindows windows(xvfb.display());
  // Another application's window beneath, and ours (the test is the parent) on top.
  windows.create({40, 40, 400, 240}, 0x20c020, 1, "beneath");
  // This process launches the capture program, so its own process id marks the window as the
  // parent's. Created second, it covers part of the green one.
  windows.create({120, 100, 200, 100}, 0xe02020, static_cast<std::int32_t>(::getpid()), "parent's window");
  windows.sync();
  auto program = start(xvfb, captureArgs({}));
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  program->command("go");
  std::this_thread::sleep_for(500ms);
  program->command("stop");
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto pictures = decode(program->frames());
  ASSERT_FALSE(pictures.empty());
  const auto& picture = pictures.back();
  // Picture point (110, 75) is screen point (220, 150), the centre of the parent's window. Green
  // there shows that the window beneath is recorded in its place, not a hole or the red. The next
  // two points map to (60, 60), in the green window alone, and (600, 340), outside both.
  expectColour(picture.at(110, 75), {0x20, 0xc0, 0x20}, "where the parent's window is");
  expectColour(picture.at(30, 30), {0x20, 0xc0, 0x20}, "the window beneath");
  expectColour(picture.at(300, 170), {0x20, 0x20, 0x20}, "the root around them");
}

TEST(CaptureProgram, RecordsItsOwnSelfTestWindow) {
  Xvfb xvfb(640, 360);
  auto program = start(xvfb, {"--encoded-capture-v1", "--window", "0", std::to_string(kWidth),
                              std::to_string(kHeight), "30", "1000000", "--test-window"});
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  program->command("go");
  std::this_thread::sleep_for(1200ms);
  program->command("stop");
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  testing::expectWellFormedStream(frames);
  // Searched for by kind, so the test does not depend on where in the stream the geometry comes.
  const auto geometry = std::find_if(frames.begin(), frames.end(),
                                     [](const Frame& f) { return f.header["kind"] == "geometry"; });
  ASSERT_NE(geometry, frames.end());
  EXPECT_EQ(geometry->header["frame"],
            (nlohmann::json{{"x", 120.0}, {"y", 160.0}, {"width", 320.0}, {"height", 240.0}}));
  // The 320x240 window is fitted into 320x180: the height sets the scale, 180 / 240 = 0.75, so the
  // width becomes 240. The content sits at the left edge, and columns 240 to 319 stay black.
  EXPECT_EQ(geometry->header["content"],
            (nlohmann::json{{"x", 0.0}, {"y", 0.0}, {"width", 240.0}, {"height", 180.0}}));
  // The window's colour steps through the hues: the first and last pictures differ.
  const auto pictures = decode(frames);
  ASSERT_GT(pictures.size(), 10u);
  const Rgb first = pictures.front().at(120, 90), last = pictures.back().at(120, 90);
  // Adding up the three channels catches a change of hue in any of them, and the margin of 30
  // keeps small coding errors from passing as one.
  EXPECT_GT(std::abs(first.r - last.r) + std::abs(first.g - last.g) + std::abs(first.b - last.b), 30);
  expectColour(pictures.back().at(300, 90), {0, 0, 0}, "the black bar beside the window");
}

}  // namespace
}  // namespace tovek
