#include "platform/encoder_control/effort_governor.hpp"

#include <gtest/gtest.h>

namespace tovek {
namespace {

using Step = EffortGovernor::Step;
constexpr std::int64_t kPeriod = 33'333;

// Feeds ticks one period apart (or `gap` apart) with the given encode time
// and returns the steps asked for, with the tick each came at.
std::vector<std::pair<int, Step>> run(EffortGovernor& governor, int ticks, std::int64_t encodeUs,
                                      std::int64_t& clock, bool analysed = true, std::int64_t gap = kPeriod) {
  std::vector<std::pair<int, Step>> steps;
  for (int i = 0; i < ticks; ++i) {
    clock += gap;
    const Step step = governor.observe(clock, encodeUs, analysed);
    if (step != Step::none) steps.emplace_back(i, step);
  }
  return steps;
}

TEST(EffortGovernor, SlowEncodesStepDownAndComfortableOnesStepBackUp) {
  EffortGovernor governor(kPeriod);
  std::int64_t clock = 0;
  // Encodes at half the interval are fine: nothing changes.
  EXPECT_TRUE(run(governor, 300, 16'000, clock).empty());
  // Encodes that take most of the interval: one step down once the window
  // shows it, then another only after the first has had time to act.
  const auto down = run(governor, 40, 30'000, clock);
  ASSERT_GE(down.size(), 2u);
  EXPECT_EQ(down[0].second, Step::down);
  EXPECT_EQ(down[1].second, Step::down);
  EXPECT_GE(down[1].first - down[0].first, 15);
  // Quick encodes for long enough step back up, one step at a time (after
  // the late ticks still in the window have had their say).
  std::vector<int> up;
  for (const auto& [tick, step] : run(governor, 400, 5'000, clock)) {
    if (step == Step::up) {
      up.push_back(tick);
    } else {
      EXPECT_LT(tick, 15);
    }
  }
  ASSERT_GE(up.size(), 2u);
  EXPECT_GE(up[0], 149);
  EXPECT_GE(up[1] - up[0], 150);
}

TEST(EffortGovernor, LostTicksCountAsLateAndOneStrayOneDoesNot) {
  EffortGovernor governor(kPeriod);
  std::int64_t clock = 0;
  run(governor, 20, 1'000, clock);
  // One tick swallowed by a slow neighbour changes nothing...
  EXPECT_TRUE(run(governor, 1, 1'000, clock, true, 2 * kPeriod).empty());
  EXPECT_TRUE(run(governor, 20, 1'000, clock).empty());
  // ...every other tick lost does, even when the encodes themselves are quick.
  std::vector<std::pair<int, Step>> steps;
  for (int i = 0; i < 10 && steps.empty(); ++i) steps = run(governor, 1, 1'000, clock, true, 2 * kPeriod);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].second, Step::down);
}

TEST(EffortGovernor, RepeatedPicturesSayNothingOfTheEncodersCost) {
  EffortGovernor governor(kPeriod);
  std::int64_t clock = 0;
  // A slow repeat (the cost was elsewhere) is no reason to step down.
  EXPECT_TRUE(run(governor, 100, 30'000, clock, false).empty());
}

}  // namespace
}  // namespace tovek
