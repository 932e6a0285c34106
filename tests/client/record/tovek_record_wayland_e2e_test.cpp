// The built tovek-record on a private headless Wayland desktop (sway, the
// portal, PipeWire): it records through the helper's portal backend without
// an X display, says what to run when no permission is stored, and records
// the desktop's sound in step with the picture: a player clicks, the screen
// flashes at each click, and the decoded file must show both together,
// across a pause. On GNOME Shell it records a granted window.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "mp4_probe.hpp"
#include "support/run_program.hpp"
#include "sound_sync.hpp"
#include "support/wayland_desktop.hpp"
#include "take_output.hpp"

namespace tovek {
namespace {

using namespace std::chrono_literals;
using testing::WaylandDesktop;
using Output = testing::TakeOutput;

testing::ProgramResult record(const WaylandDesktop& desktop, std::vector<std::string> args) {
  return testing::runProgram(testing::builtProgram("tovek-record"),
                             {.args = std::move(args), .env = testing::desktopChanges(desktop), .timeoutSeconds = 60});
}

void grant(const WaylandDesktop& desktop) {
  const auto granted =
      testing::runProgram(testing::builtProgram("tovek-encoded-capture"),
                          {.args = {"--request-screen-recording"}, .env = testing::desktopChanges(desktop), .timeoutSeconds = 30});
  ASSERT_EQ(granted.status, 0) << granted.err;
}

// tovek-record started on `desktop`, returned once its take has begun.
testing::SpawnedChild startRecording(const WaylandDesktop& desktop, const std::vector<std::string>& args,
                                     const Output& output) {
  auto recorder = testing::spawnWithPipes(testing::builtProgram("tovek-record"), args, testing::desktopChanges(desktop));
  for (int i = 0; i < 3000 && !output.exists(); ++i) std::this_thread::sleep_for(10ms);
  return recorder;
}

// Waits for `recorder` to end: its exit status and standard error.
std::pair<int, std::string> finish(const testing::SpawnedChild& recorder) {
  int status = 0;
  ::waitpid(recorder.pid, &status, 0);
  char buffer[4096];
  std::string err;
  for (ssize_t n; (n = ::read(recorder.err, buffer, sizeof buffer)) > 0;) err.append(buffer, std::size_t(n));
  for (int fd : {recorder.in, recorder.out, recorder.err}) ::close(fd);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// "h264,320,180,2.000000" / "aac,2.000000", a line per stream.
std::string streams(const std::string& path) {
  return testing::runProgram(testing::installedProgram("ffprobe"),
                             {.args = {"-v", "error", "-show_entries", "stream=codec_name,width,height,duration", "-of",
                                       "csv=p=0", path},
                              .timeoutSeconds = 60})
      .out;
}

TEST(TovekRecordWayland, RecordsThroughThePortalWithoutAnXDisplay) {
  WaylandDesktop desktop(640, 360, 0x3060a0);
  // A screen that changes: the portal sends a new cast its first picture at
  // the next change.
  desktop.animate();
  Output output;
  // No permission yet: one line that says what to run.
  const auto refused = record(desktop, {"--duration", "1", output.path});
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.err,
            "tovek-record: no screen recording permission is stored; run tovek-encoded-capture "
            "--request-screen-recording once, then record again\n");

  grant(desktop);
  const auto recorded = record(desktop, {"--duration", "1.5", output.path});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_EQ(recorded.err, "");
  const auto probed = testing::probe(output.path);
  EXPECT_TRUE(probed.readable);
  EXPECT_EQ(probed.errors, "");
  EXPECT_NEAR(probed.durationSeconds, 1.5, 0.05);
  EXPECT_EQ(streams(output.path), "h264,640,360,1.500000\n") << "the output's own size by default";
  EXPECT_EQ(testing::decodeAll(output.path).messages, "");

  // No microphone on this desktop: one line, and the take goes on, its sound
  // track silent and as long as the video.
  const auto deaf = record(desktop, {"--duration", "3", "--size", "320x180", "--audio", "mic", output.path});
  ASSERT_EQ(deaf.status, 0) << deaf.err;
  EXPECT_EQ(deaf.err, "tovek-record: cannot record the microphone (no node available); the video goes on without it\n");
  EXPECT_EQ(streams(output.path), "h264,320,180,3.000000\naac,3.000000\n");

  const auto part = record(desktop, {"--duration", "1", "--rect", "0,0,320,180", "--size", "160x90", output.path});
  ASSERT_EQ(part.status, 0) << part.err;
  EXPECT_EQ(streams(output.path), "h264,160,90,1.000000\n");
}

TEST(TovekRecordWayland, DesktopSoundLinesUpWithThePictureAcrossAPause) {
  WaylandDesktop desktop(320, 180, 0x000000);
  grant(desktop);
  testing::addSink(desktop);
  Output output;
  testing::ClickPlayer player(desktop, 700);
  // Once the take has begun, flash at each click; pause between the 4th and
  // 5th, resume between the 6th and 7th; stop after the 11th.
  const auto recorder = startRecording(desktop, {"--audio", "desktop", "--fps", "60", output.path}, output);
  const std::int64_t begun = testing::rawClockUs() + 200'000;
  std::vector<double> paintLate;  // of the flashes outside the pause
  for (int click = 1; click <= 11; ++click) {
    const std::int64_t at = player.nextClick(begun);
    const std::int64_t late = testing::flashAt(desktop, at);
    if (click <= 4 || click >= 7) paintLate.push_back(static_cast<double>(late) / 1e6);
    if (click == 4 || click == 6) {
      testing::sleepUntilRawUs(at + 400'000);
      ::kill(recorder.pid, SIGUSR1);
    }
  }
  testing::sleepUntilRawUs(testing::rawClockUs() + 300'000);
  ::kill(recorder.pid, SIGINT);
  const auto [status, err] = finish(recorder);
  ASSERT_EQ(status, 0) << err;

  // Both tracks, as long as each other.
  std::istringstream listed(streams(output.path));
  std::string video, audio;
  std::getline(listed, video);
  std::getline(listed, audio);
  ASSERT_TRUE(video.starts_with("h264,320,180,")) << video;
  ASSERT_TRUE(audio.starts_with("aac,")) << audio;
  const double videoSeconds = std::stod(video.substr(video.rfind(',') + 1));
  const double audioSeconds = std::stod(audio.substr(audio.rfind(',') + 1));
  EXPECT_NEAR(audioSeconds, videoSeconds, 1024.0 / 48000) << "the tracks end together";

  std::string messages;
  const auto clicks = testing::soundClicks(output.path, messages);
  EXPECT_EQ(messages, "") << "the sound decodes without a message";
  const auto flashes = testing::pictureFlashes(output.path);
  // Four flashes before the pause, five after it, each within 25 ms of its
  // click once the painter's own lateness is taken off; after the pause that
  // holds only when both tracks were cut at the same instant. A cast on a
  // loaded machine may lose a flash; then which painting a flash came from
  // is unknown, and the latest painting's lateness is allowed to each. The
  // sound graph and the cast both stall now and then on a loaded two-core
  // machine (by 80 ms seen), so one flash may be further off, never by
  // more than 100 ms, and one click may be lost by the graph (its flash then
  // has no click within half the interval); a cut or a placement out of step
  // moves them all.
  ASSERT_GE(flashes.size(), 7u);
  ASSERT_LE(flashes.size(), paintLate.size());
  const bool known = flashes.size() == paintLate.size();
  const double latest = *std::max_element(paintLate.begin(), paintLate.end());
  double worst = 0;
  std::size_t outside = 0, unheard = 0;
  const auto offsets = testing::flashOffsets(flashes, clicks);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const double offset = offsets[i].offsetSeconds - (known ? paintLate[i] : 0);
    const double allowed = 0.025 + (known ? 0 : latest);
    std::printf("flash at %.4f s: %+.1f ms from its click (allowed %.1f ms)\n", offsets[i].atSeconds, offset * 1e3,
                allowed * 1e3);
    if (std::abs(offset) > 0.35) {
      ++unheard;
      continue;
    }
    if (std::abs(offset) > allowed) ++outside;
    EXPECT_LE(std::abs(offset), 0.1);
    worst = std::max(worst, std::abs(offset));
  }
  EXPECT_LE(unheard + outside, 1u);
  std::printf("largest offset %.1f ms (painter up to %.1f ms late)\n", worst * 1e3, latest * 1e3);
}

TEST(TovekRecordWayland, ADeviceThatGoesAwayMidTakeLeavesTheVideoWhole) {
  WaylandDesktop desktop(320, 180, 0x000000);
  desktop.animate();
  grant(desktop);
  testing::addSink(desktop);
  Output output;
  const auto recorder = startRecording(desktop, {"--audio", "desktop", "--duration", "5", output.path}, output);
  std::this_thread::sleep_for(1s);
  const auto removed = desktop.client("pw-cli", {"destroy", "tovek-test-sink"});
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  const auto [status, err] = finish(recorder);
  ASSERT_EQ(status, 0) << err;
  EXPECT_EQ(err, "tovek-record: the desktop's sound stopped for 2 s (its device went away?); the video goes on\n");
  EXPECT_EQ(streams(output.path), "h264,320,180,5.000000\naac,5.000000\n");
  EXPECT_EQ(testing::decodeAll(output.path).messages, "");
}

// On GNOME, whose portal casts windows: the granted window, recorded until
// it closes, which finishes the file.
TEST(TovekRecordWayland, RecordsTheGrantedWindowUntilItCloses) {
  WaylandDesktop desktop(1280, 720, 0x000000, WaylandDesktop::Compositor::gnome);
  desktop.openWindow("Window test", 400, 300, 0x3060c0);
  Output output;
  // The window's size is known only once it is recorded.
  const auto sizeless = record(desktop, {"--window", "1", output.path});
  EXPECT_EQ(sizeless.status, 3);
  EXPECT_EQ(sizeless.err, "tovek-record: --window on Wayland needs --size: the screen cast portal tells a window's "
                          "size only once it records it\n");

  testing::ProgramResult granted;
  desktop.answeringDialogs([&] {
    granted = testing::runProgram(testing::builtProgram("tovek-encoded-capture"),
                                  {.args = {"--request-window-recording"}, .env = testing::desktopChanges(desktop),
                                   .timeoutSeconds = 30});
  });
  ASSERT_EQ(granted.status, 0) << granted.err;
  const auto recorder = startRecording(desktop, {"--window", "1", "--size", "320x180", output.path}, output);
  std::this_thread::sleep_for(1s);
  desktop.closeWindow();
  const auto [status, err] = finish(recorder);
  ASSERT_EQ(status, 0) << err;
  const std::string probed = streams(output.path);
  EXPECT_EQ(probed.rfind("h264,320,180,", 0), 0u) << probed;
  EXPECT_GT(std::stod(probed.substr(13)), 0.5) << probed;
  EXPECT_EQ(testing::decodeAll(output.path).messages, "");
}

}  // namespace
}  // namespace tovek
