// Measures BGRA to I420 conversion and x264 encoding of screen-like pictures
// at the sizes and rates the capture program must keep up with, and prints
// throughput, CPU time per frame and output size against the bit-rate budget.
// With --sweep it also measures the neighbouring presets.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/i420_conversion.hpp"
#include "platform/x264/h264_encoder.hpp"
#include "support/synthetic_screen.hpp"

namespace {

using tovek::H264Encoder;
using tovek::H264Settings;

struct Target {
  std::int32_t width;
  std::int32_t height;
  std::int64_t fps;
  // Bits per second; measure turns it into a budget of bytes per frame.
  std::int64_t bitrate;
  double requiredSpeed;  // times real time
  // 300 frames at 30 fps and 600 at 60 both make ten seconds of video.
  std::int64_t frames;
};

// Process CPU time (every thread) and wall time, in milliseconds.
struct Clocks {
  double cpu = 0;
  double wall = 0;
};

// The two clocks start from unrelated origins, so only differences between two readings mean
// anything. CPU time can exceed wall time when several threads work at once.
Clocks now() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  const auto wall = std::chrono::steady_clock::now().time_since_epoch();
  return {cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6,
          std::chrono::duration<double, std::milli>(wall).count()};
}

void add(Clocks& total, const Clocks& from, const Clocks& to) {
  total.cpu += to.cpu - from.cpu;
  total.wall += to.wall - from.wall;
}

// Returns false only when conversion reports a nonzero status or a CompressionError is thrown. A
// preset that misses its required speed is marked in the printed line and still returns true, so
// the run goes on.
bool measure(const Target& target, const std::string& preset) try {
  H264Settings settings{{.width = target.width,
                         .height = target.height,
                         .bitRateCeiling = target.bitrate,
                         .expectedFrameRate = target.fps,
                         .maxKeyFrameInterval = 2 * target.fps}};
  settings.realTime = true;
  settings.allowFrameReordering = false;
  settings.preset = preset;
  const auto encoder = H264Encoder::open(settings);
  const tovek::testing::SyntheticScreen screen(target.width, target.height);
  // The picture and its planes are allocated once and reused for each frame, which keeps their
  // allocation out of the timings.
  tovek::PixelBuffer picture(target.width, target.height);
  tovek::I420Picture planes(target.width, target.height);
  Clocks conversion, encoding;
  std::size_t bytes = 0;
  for (std::int64_t i = 0; i < target.frames; ++i) {
    // Drawn before the first clock reading, so making the test picture counts towards neither
    // total.
    screen.draw(i, picture);
    const Clocks start = now();
    if (tovek::convertToI420(picture, planes) != 0) return false;
    const Clocks converted = now();
    // Multiplying before dividing keeps the integer rounding from adding up: at 60 fps frame 1
    // falls at 16666 us, yet frame 60 at exactly 1000000.
    const std::int64_t ptsUs = i * 1000000 / target.fps;
    auto frame = encoder->encode(planes, {.ptsUs = ptsUs, .keyframe = i == 0});
    while (!frame && encoder->holdsFrames()) frame = encoder->drain();
    // One reading both ends the conversion and starts the encoding, so no time falls between them.
    // Draining counts as encoding.
    add(conversion, start, converted);
    add(encoding, converted, now());
    if (frame) bytes += frame->bytes.size();
  }
  const double n = static_cast<double>(target.frames);
  // The stages run one after the other, so their wall times add: 300 frames in 5000 ms make 60
  // fps.
  const double fps = n * 1000.0 / (conversion.wall + encoding.wall);
  // For example, 6000000 bit/s at 30 fps allows 25000 bytes a frame.
  const double budget = static_cast<double>(target.bitrate) / 8.0 / static_cast<double>(target.fps);
  const double speed = fps / static_cast<double>(target.fps);
  std::printf("  %-10s %7.1f fps  %5.2fx real time (need %.1fx)  CPU ms/frame: conversion %5.2f, "
              "encoding %6.2f  bytes/frame %8.0f of %8.0f (%3.0f%%)%s\n",
              preset.c_str(), fps, speed, target.requiredSpeed, conversion.cpu / n, encoding.cpu / n,
              static_cast<double>(bytes) / n, budget, 100.0 * static_cast<double>(bytes) / n / budget,
              speed >= target.requiredSpeed ? "" : "  TOO SLOW");
  return true;
} catch (const tovek::CompressionError& error) {
  // The parameters are still in scope in a function's catch block, but the locals of its body are
  // already destroyed.
  std::printf("  %-10s x264 failed: status %d\n", preset.c_str(), error.status);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool sweep = argc > 1 && std::strcmp(argv[1], "--sweep") == 0;
  // Other work on the machine slows the wall clock, not the CPU figures.
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("load average at start: %s\n", load.c_str());
  const Target targets[] = {
      {1920, 1080, 30, 6000000, 1.5, 300},
      {1920, 1080, 60, 8000000, 1.5, 600},
      {3840, 2160, 30, 16000000, 1.2, 300},
  };
  const std::vector<std::string> presets = {"ultrafast", "superfast", "veryfast", "faster"};
  for (const auto& target : targets) {
    const std::string chosen = tovek::presetFor(target.width, target.height, target.fps);
    std::printf("%d x %d at %lld fps, %lld bit/s; the session's preset: %s\n", target.width,
                target.height, static_cast<long long>(target.fps),
                static_cast<long long>(target.bitrate), chosen.c_str());
    if (!measure(target, chosen)) return 1;
    if (!sweep) continue;
    for (const auto& preset : presets) {
      // The chosen preset was measured just above, so the sweep passes over it.
      if (preset != chosen && !measure(target, preset)) return 1;
    }
  }
  return 0;
}
