/*
 * Makes clicks and white flashes at known host times on a private desktop, then finds both again
 * in a recording and measures how far apart they lie. The live half works in microseconds of the
 * raw monotonic clock. The reading half has ffmpeg decode the file, turns sound and picture into
 * levels with times in seconds, and passes both through the same onset search. Flashes and clicks
 * found that way meet in flashOffsets.
 */
#include "sound_sync.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "mp4_probe.hpp"
#include "support/run_program.hpp"

namespace tovek::testing {

namespace {

// Onsets, in seconds, where `values` at `times` rise above `threshold` after
// staying below it for `quiet` seconds.
std::vector<double> onsets(const std::vector<double>& times, const std::vector<float>& values, float threshold,
                           double quiet) {
  std::vector<double> found;
  // Far enough in the past that a value above the threshold at time 0 counts as an onset.
  double lastAbove = -1e9;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] <= threshold) continue;
    if (times[i] - lastAbove > quiet) found.push_back(times[i]);
    // Moves with every loud value, so quiet is measured from the end of a burst. With `quiet` 0.2,
    // a click from 1.00 to 1.01 s hides a sound at 1.15 but not one at 1.40.
    lastAbove = times[i];
  }
  return found;
}

ProgramResult ffmpeg(std::vector<std::string> args) {
  // At this level standard error holds nothing but complaints, which soundClicks hands to its
  // caller.
  args.insert(args.begin(), {"-nostdin", "-v", "error"});
  return runProgram(installedProgram("ffmpeg"), {.args = std::move(args), .timeoutSeconds = 120});
}

}  // namespace

std::int64_t rawClockUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

void sleepUntilRawUs(std::int64_t hostUs) {
  const std::int64_t left = hostUs - rawClockUs();
  if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
}

EnvironmentChanges desktopChanges(const WaylandDesktop& desktop) {
  EnvironmentChanges env = {{"DISPLAY", std::nullopt}, {"TOVEK_ENCODED_CAPTURE", std::nullopt}};
  // Written after the two removals, so a variable the desktop itself names wins over them.
  for (const auto& [name, value] : desktop.environment()) env[name] = value;
  return env;
}

void addSink(const WaylandDesktop& desktop) {
  const auto made = desktop.client(
      "pw-cli", {"create-node", "adapter",
                 "{ factory.name=support.null-audio-sink node.name=tovek-test-sink media.class=Audio/Sink "
                 "object.linger=true audio.position=[FL FR] }"});
  if (made.status != 0) throw std::runtime_error("pw-cli refused the sink: " + made.out + made.err);
}

ClickPlayer::ClickPlayer(const WaylandDesktop& desktop, int intervalMs) {
  child_ = spawnWithPipes(builtProgram("tovek-click-player"), {std::to_string(intervalMs)}, desktopChanges(desktop));
  input_ = ::fdopen(child_.out, "r");
}

// The signal goes before the wait, which would otherwise last as long as the player does. The FILE
// owns child_.out and closes it, so only the other two pipes are closed by hand.
ClickPlayer::~ClickPlayer() {
  ::close(child_.in);
  ::kill(child_.pid, SIGTERM);
  ::waitpid(child_.pid, nullptr, 0);
  std::fclose(input_);
  ::close(child_.err);
}

std::int64_t ClickPlayer::nextClick(std::int64_t notBeforeUs) {
  for (;;) {
    long long at = 0;
    // Blocks until the player prints a line. Clicks before `notBeforeUs` are used up here and no
    // later call sees them.
    if (std::fscanf(input_, " click %lld", &at) != 1) throw std::runtime_error("the click player ended");
    if (at >= notBeforeUs) return at;
  }
}

std::int64_t flashAt(WaylandDesktop& desktop, std::int64_t hostUs) {
  sleepUntilRawUs(hostUs);
  desktop.paint(0xffffff);
  const std::int64_t late = rawClockUs() - hostUs;
  // Counted from the planned time, so a late white picture shortens the flash and does not delay
  // its end.
  sleepUntilRawUs(hostUs + 150'000);
  desktop.paint(0x000000);
  return late;
}

std::vector<double> soundClicks(const std::string& path, std::string& messages) {
  const auto decoded = ffmpeg({"-i", path, "-map", "0:a:0", "-ac", "1", "-f", "f32le", "-"});
  messages = decoded.err;
  std::vector<float> samples(decoded.out.size() / sizeof(float));
  std::memcpy(samples.data(), decoded.out.data(), samples.size() * sizeof(float));
  std::vector<double> times(samples.size());
  // Sample 24000 lies at 0.5 s. ffmpeg is given no rate, so this holds for sound recorded at 48
  // kHz.
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<double>(i) / 48000;
  for (auto& sample : samples) sample = std::abs(sample);
  return onsets(times, samples, 0.4f, 0.2);
}

std::vector<double> pictureFlashes(const std::string& path) {
  // Each frame becomes 64 grey bytes, and passthrough neither repeats nor drops frames, so frame n
  // can take packet n's stamp.
  const auto decoded = ffmpeg({"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                               "scale=8:8,format=gray", "-f", "rawvideo", "-"});
  const auto packets = probe(path).packets;
  std::vector<double> times;
  std::vector<float> brightness;
  for (std::size_t frame = 0; frame * 64 + 64 <= decoded.out.size() && frame < packets.size(); ++frame) {
    double sum = 0;
    for (std::size_t i = 0; i < 64; ++i) sum += static_cast<unsigned char>(decoded.out[frame * 64 + i]);
    times.push_back(static_cast<double>(packets[frame].ptsUs) / 1e6);
    brightness.push_back(static_cast<float>(sum / 64));
  }
  return onsets(times, brightness, 128, 0.2);
}

std::vector<FlashOffset> flashOffsets(const std::vector<double>& flashes, const std::vector<double>& clicks) {
  std::vector<FlashOffset> offsets;
  for (double flash : flashes) {
    // Stays this large when there are no clicks. Otherwise the sign is kept: a flash at 2.01 s by
    // a click at 2.00 s gives +0.01.
    double offset = 1e9;
    for (double click : clicks) {
      if (std::abs(flash - click) < std::abs(offset)) offset = flash - click;
    }
    offsets.push_back({flash, offset});
  }
  return offsets;
}

}  // namespace tovek::testing
