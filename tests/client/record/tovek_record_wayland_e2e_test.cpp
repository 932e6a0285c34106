// The built tovek-record on a private headless Wayland desktop (sway, the
// portal, PipeWire): it records through the helper's portal backend without
// an X display, says what to run when no permission is stored, and records
// the desktop's sound in step with the picture: a player clicks, the screen
// flashes at each click, and the decoded file must show both together,
// across a pause.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "mp4_probe.hpp"
#include "support/run_program.hpp"
#include "support/wayland_desktop.hpp"
#include "take_output.hpp"

namespace tovek {
namespace {

using namespace std::chrono_literals;
using testing::WaylandDesktop;

std::int64_t rawClockUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

testing::EnvironmentChanges changes(const WaylandDesktop& desktop) {
  testing::EnvironmentChanges env = {{"DISPLAY", std::nullopt}, {"TOVEK_ENCODED_CAPTURE", std::nullopt}};
  for (const auto& [name, value] : desktop.environment()) env[name] = value;
  return env;
}

testing::ProgramResult record(const WaylandDesktop& desktop, std::vector<std::string> args) {
  return testing::runProgram(testing::builtProgram("tovek-record"),
                             {.args = std::move(args), .env = changes(desktop), .timeoutSeconds = 60});
}

void grant(const WaylandDesktop& desktop) {
  const auto granted = testing::runProgram(testing::builtProgram("tovek-encoded-capture"),
                                           {.args = {"--request-screen-recording"}, .env = changes(desktop), .timeoutSeconds = 30});
  ASSERT_EQ(granted.status, 0) << granted.err;
}

// A null sink as the desktop's only output, so that its monitor carries what
// is played.
void addSink(const WaylandDesktop& desktop) {
  const auto made = desktop.client(
      "pw-cli", {"create-node", "adapter",
                 "{ factory.name=support.null-audio-sink node.name=tovek-test-sink media.class=Audio/Sink "
                 "object.linger=true audio.position=[FL FR] }"});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
}

using Output = testing::TakeOutput;

std::string ffprobe(const std::vector<std::string>& args) {
  return testing::runProgram(testing::installedProgram("ffprobe"), {.args = args, .timeoutSeconds = 60}).out;
}

// "h264,320,180,2.000000" / "aac,2.000000", a line per stream.
std::string streams(const std::string& path) {
  std::string listed = ffprobe({"-v", "error", "-show_entries", "stream=codec_name,width,height,duration", "-of",
                                "csv=p=0", path});
  return listed;
}

TEST(TovekRecordWayland, RecordsThroughThePortalWithoutAnXDisplay) {
  WaylandDesktop desktop(640, 360, 0x3060a0);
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

}

// Onsets, in seconds, where `values` (sampled every `step` s from `start`)
// first rise above `threshold` after staying below it for `quiet` s.
std::vector<double> onsets(const std::vector<double>& times, const std::vector<float>& values, float threshold,
                           double quiet) {
  std::vector<double> found;
  double lastAbove = -1e9;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] <= threshold) continue;
    if (times[i] - lastAbove > quiet) found.push_back(times[i]);
    lastAbove = times[i];
  }
  return found;
}

std::vector<double> audioClicks(const std::string& path) {
  const auto decoded = testing::runProgram(
      testing::installedProgram("ffmpeg"),
      {.args = {"-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-f", "f32le", "-"}, .timeoutSeconds = 60});
  EXPECT_EQ(decoded.err, "") << "the sound decodes without a message";
  std::vector<float> samples(decoded.out.size() / sizeof(float));
  std::memcpy(samples.data(), decoded.out.data(), samples.size() * sizeof(float));
  std::vector<double> times(samples.size());
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<double>(i) / 48000;
  for (auto& sample : samples) sample = std::abs(sample);
  return onsets(times, samples, 0.4f, 0.2);
}

std::vector<double> videoFlashes(const std::string& path) {
  const auto decoded = testing::runProgram(
      testing::installedProgram("ffmpeg"),
      {.args = {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                "scale=8:8,format=gray", "-f", "rawvideo", "-"},
       .timeoutSeconds = 60});
  const auto packets = testing::probe(path).packets;
  std::vector<double> times;
  std::vector<float> brightness;
  for (std::size_t frame = 0; frame * 64 + 64 <= decoded.out.size() && frame < packets.size(); ++frame) {
    double sum = 0;
    for (int i = 0; i < 64; ++i) sum += static_cast<unsigned char>(decoded.out[frame * 64 + static_cast<std::size_t>(i)]);
    times.push_back(static_cast<double>(packets[frame].ptsUs) / 1e6);
    brightness.push_back(static_cast<float>(sum / 64));
  }
  return onsets(times, brightness, 128, 0.2);
}

// The click player as a child; "click HOST_US" lines come on its output.
class ClickPlayer {
 public:
  explicit ClickPlayer(const WaylandDesktop& desktop, int intervalMs) {
    child_ = testing::spawnWithPipes(testing::builtProgram("tovek-click-player"), {std::to_string(intervalMs)},
                                     changes(desktop));
    input_ = ::fdopen(child_.out, "r");
  }
  ~ClickPlayer() {
    ::close(child_.in);
    std::fclose(input_);
    ::close(child_.err);
    ::kill(child_.pid, SIGTERM);
    ::waitpid(child_.pid, nullptr, 0);
  }
  std::int64_t nextClick() {
    long long at = 0;
    if (std::fscanf(input_, " click %lld", &at) != 1) throw std::runtime_error("the click player ended");
    return at;
  }

 private:
  testing::SpawnedChild child_;
  std::FILE* input_ = nullptr;
};

void sleepUntil(std::int64_t hostUs) {
  const std::int64_t left = hostUs - rawClockUs();
  if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
}

TEST(TovekRecordWayland, DesktopSoundLinesUpWithThePictureAcrossAPause) {
  WaylandDesktop desktop(320, 180, 0x000000);
  grant(desktop);
  addSink(desktop);
  Output output;
  ClickPlayer player(desktop, 700);
  const auto recorder = testing::spawnWithPipes(
      testing::builtProgram("tovek-record"), {"--audio", "desktop", "--fps", "60", output.path}, changes(desktop));
  // Once the take has begun, flash at each click; pause between the 4th and
  // 5th, resume between the 6th and 7th; stop after the 11th.
  for (int i = 0; i < 3000 && ::access(output.path.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(10ms);
  const std::int64_t begun = rawClockUs() + 200'000;
  for (int click = 1; click <= 11; ++click) {
    std::int64_t at = player.nextClick();
    while (at < begun) at = player.nextClick();
    sleepUntil(at);
    desktop.paint(0xffffff);
    sleepUntil(at + 150'000);
    desktop.paint(0x000000);
    if (click == 4 || click == 6) {
      sleepUntil(at + 400'000);
      ::kill(recorder.pid, SIGUSR1);
    }
  }
  sleepUntil(rawClockUs() + 300'000);
  ::kill(recorder.pid, SIGINT);
  int status = 0;
  ::waitpid(recorder.pid, &status, 0);
  char buffer[4096];
  std::string err;
  for (ssize_t n; (n = ::read(recorder.err, buffer, sizeof buffer)) > 0;) err.append(buffer, std::size_t(n));
  for (int fd : {recorder.in, recorder.out, recorder.err}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;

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

  const auto clicks = audioClicks(output.path);
  const auto flashes = videoFlashes(output.path);
  // Four flashes before the pause, five after it; under load the painter may
  // miss one. Each flash has its click within 25 ms, which after the pause
  // holds only when both tracks were cut at the same instant.
  ASSERT_GE(flashes.size(), 7u);
  EXPECT_LE(flashes.size(), clicks.size());
  double worst = 0;
  for (std::size_t i = 0; i < flashes.size(); ++i) {
    double offset = 1e9;
    for (double click : clicks) {
      if (std::abs(flashes[i] - click) < std::abs(offset)) offset = flashes[i] - click;
    }
    std::printf("flash %zu at %.4f s: offset from its click %+.1f ms\n", i, flashes[i], offset * 1e3);
    worst = std::max(worst, std::abs(offset));
  }
  std::printf("largest offset %.1f ms\n", worst * 1e3);
  EXPECT_LE(worst, 0.025);
}

}  // namespace
}  // namespace tovek
