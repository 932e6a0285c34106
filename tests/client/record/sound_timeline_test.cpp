// The sound's place on the video's timeline: buffers land where their host
// time says, cuts fall on the video's stamps, a source whose clock runs apart
// or stalls is pulled back into place, sources mix, and nothing after the
// stop is kept.
#include <cmath>
#include <ostream>
#include <random>

#include <gtest/gtest.h>

#include "sound_timeline.hpp"

namespace tovek::record {
namespace {

constexpr int kRate = 48000;
constexpr double kSampleUs = 1e6 / kRate;

// A mono source whose sample n is `value(n)`, delivered in buffers of 480
// frames stamped by a clock that runs `ppm` apart from the host's, with
// stamps off by up to `jitterUs`.
struct Source {
  int index = 0;
  double startUs = 0;
  double ppm = 0;
  double jitterUs = 0;
  std::function<float(std::int64_t)> value;
  std::int64_t sent = 0;
  std::mt19937 random{7};

  // Sends everything captured before host time `untilUs`.
  void sendUntil(SoundTimeline& timeline, double untilUs) {
    std::uniform_real_distribution<double> jitter(-jitterUs, jitterUs);
    for (;;) {
      const double firstUs = startUs + static_cast<double>(sent) * kSampleUs * (1 - ppm * 1e-6);
      if (firstUs + 480 * kSampleUs > untilUs) return;
      std::vector<float> samples(480);
      for (int i = 0; i < 480; ++i) samples[static_cast<std::size_t>(i)] = value(sent + i);
      timeline.add(index, firstUs + (jitterUs > 0 ? jitter(random) : 0), samples.data(), 480);
      sent += 480;
    }
  }
};

// Positions in `mix` where a click (a value of 1) begins.
std::vector<std::int64_t> clicks(const std::vector<float>& mix) {
  std::vector<std::int64_t> found;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    if (mix[i] > 0.5f && (i == 0 || mix[i - 1] <= 0.5f)) found.push_back(static_cast<std::int64_t>(i));
  }
  return found;
}

TEST(SoundTimeline, PlacesABufferByTheHostTimeOfItsFirstSample) {
  SoundTimeline timeline(kRate, 1, 1);
  const std::vector<float> before(100, 9.0f);
  timeline.add(0, 500.0, before.data(), 100);  // captured before "go": not in the take
  timeline.go(1'000'000);
  const std::vector<float> click = {1.0f, 1.0f};
  timeline.add(0, 1'100'000.0, click.data(), 2);
  const auto mix = timeline.takeUntil(9600);
  ASSERT_EQ(mix.size(), 9600u);
  EXPECT_EQ(clicks(mix), std::vector<std::int64_t>{4800});
  EXPECT_EQ(mix[0], 0.0f);
}

TEST(SoundTimeline, CutsAtTheStampsOfPauseResumeAndStop) {
  SoundTimeline timeline(kRate, 1, 1);
  // Each sample carries its own capture time in milliseconds.
  Source source{.startUs = 0, .value = [](std::int64_t n) { return static_cast<float>(n) / 48.0f; }};
  timeline.go(1'000'000);
  timeline.pause(2'000'000);
  timeline.resume(2'500'000);
  timeline.stop(3'000'000);
  source.sendUntil(timeline, 4'000'000);
  const auto mix = timeline.takeUntil(kRate * 3 / 2);
  // One second before the pause, half a second after the resume.
  EXPECT_NEAR(mix[0], 1000.0f, 0.05f);
  EXPECT_NEAR(mix[kRate - 1], 2000.0f - 1 / 48.0f, 0.05f) << "the last sample before the pause";
  EXPECT_NEAR(mix[kRate], 2500.0f, 0.05f) << "the first sample of the resume";
  EXPECT_NEAR(mix[kRate * 3 / 2 - 1], 3000.0f - 1 / 48.0f, 0.05f) << "the last sample before the stop";
  EXPECT_TRUE(timeline.take(10'000'000).empty()) << "nothing after the stop";
}

struct Drift {
  const char* name;
  double ppm;
  double jitterUs;
};

// Named in the test's own name; gtest would print the pointer's bytes.
void PrintTo(const Drift& drift, std::ostream* out) { *out << drift.name; }

class SoundDrift : public ::testing::TestWithParam<Drift> {};

// A click in the middle of every second of the source's own clock stays within 5 ms of where
// the host clock puts it over ten minutes, however far the clocks part.
TEST_P(SoundDrift, StaysInPlaceOverALongTake) {
  const Drift drift = GetParam();
  SoundTimeline timeline(kRate, 1, 1);
  Source source{.startUs = 0, .ppm = drift.ppm, .jitterUs = drift.jitterUs,
                .value = [](std::int64_t n) { return n % kRate >= kRate / 2 && n % kRate < kRate / 2 + 48 ? 1.0f : 0.0f; }};
  timeline.go(0);
  std::vector<float> mix;
  for (double host = 0; host < 600e6; host += 20'000) {
    source.sendUntil(timeline, host);
    const auto more = timeline.take(static_cast<std::int64_t>(host));
    mix.insert(mix.end(), more.begin(), more.end());
  }
  const auto found = clicks(mix);
  ASSERT_GT(found.size(), 590u);
  // Click k was captured at host time k + 0.5 seconds of the source's clock
  // (a correction that drops samples may take a click with it).
  const double second = kRate * (1 - drift.ppm * 1e-6);
  double worst = 0;
  for (const std::int64_t at : found) {
    const double k = std::round(static_cast<double>(at) / second - 0.5);
    worst = std::max(worst, std::abs(static_cast<double>(at) - (k + 0.5) * second));
  }
  EXPECT_LE(worst, kRate * 0.005 + 48) << worst / 48 << " ms";
  // Each correction moves 5 ms, so ten minutes of drift need few of them.
  EXPECT_LE(timeline.corrections(), std::llround(std::abs(drift.ppm) * 600e-6 / 0.005) + 2);
}

INSTANTIATE_TEST_SUITE_P(SoundTimeline, SoundDrift,
                         ::testing::Values(Drift{"same_clock", 0, 0}, Drift{"fast_500ppm", 500, 0},
                                           Drift{"slow_500ppm", -500, 0}, Drift{"jittery_stamps", 100, 2000}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SoundTimeline, AStalledSourceLeavesSilenceAndComesBackInPlace) {
  SoundTimeline timeline(kRate, 1, 1);
  timeline.go(0);
  const std::vector<float> tone(480, 0.25f);
  for (int i = 0; i < 100; ++i) timeline.add(0, i * 10'000.0, tone.data(), 480);  // 0 to 1 s
  // Nothing for half a second, then the source is back.
  for (int i = 150; i < 200; ++i) timeline.add(0, i * 10'000.0, tone.data(), 480);
  const auto mix = timeline.takeUntil(2 * kRate);
  EXPECT_EQ(mix[kRate - 1], 0.25f);
  EXPECT_EQ(mix[kRate], 0.0f);
  EXPECT_EQ(mix[kRate * 3 / 2 - 1], 0.0f);
  EXPECT_EQ(mix[kRate * 3 / 2], 0.25f);
  EXPECT_EQ(mix[2 * kRate - 1], 0.25f);
}

TEST(SoundTimeline, MixesSourcesAndDropsWhatCameTooLate) {
  SoundTimeline timeline(kRate, 2, 3);
  timeline.go(0);
  const std::vector<float> quarter(2 * 480, 0.25f), half(2 * 480, 0.5f);
  timeline.add(0, 0.0, quarter.data(), 480);
  timeline.add(1, 0.0, half.data(), 480);
  const auto first = timeline.take(SoundTimeline::kSettleUs + 5'000);  // hands out 5 ms
  ASSERT_EQ(first.size(), 2u * 240);
  EXPECT_FLOAT_EQ(first[0], 0.75f);
  EXPECT_FLOAT_EQ(first[479], 0.75f);
  // A third source comes late: its first 5 ms have no place any more, the
  // rest is mixed in where it belongs.
  timeline.add(2, 0.0, quarter.data(), 480);
  const auto rest = timeline.takeUntil(480);
  ASSERT_EQ(rest.size(), 2u * 240);
  EXPECT_FLOAT_EQ(rest[0], 1.0f);
  EXPECT_FLOAT_EQ(rest[479], 1.0f);
}

}  // namespace
}  // namespace tovek::record
