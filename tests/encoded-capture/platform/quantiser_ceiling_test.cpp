#include "platform/x264/quantiser_ceiling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tovek {
namespace {

// One interval's worth of the ceiling, and a bucket of 60 of them.
constexpr std::int64_t kInterval = 200000;
constexpr std::int64_t kBuffer = 60 * kInterval;

struct Simulated {
  std::vector<int> quantisers;  // of the P pictures, in order
  double rateShare = 0;         // bits over the whole run against what the ceiling allowed
  bool overCeiling = false;     // after the last picture
};

// A picture every `every` intervals for `intervals` intervals, each costing
// cost(i) bits at quantiser 20 (17 for the keyframe every 60 intervals) and
// half as much for each 6 steps above.
Simulated simulate(int intervals, int every, const std::function<double(int)>& cost) {
  QuantiserCeiling ceiling(20, kInterval, kBuffer);
  Simulated run;
  double bits = 0;
  for (int i = 0; i < intervals; i += every) {
    const bool keyframe = i % 60 == 0;
    const int quantiser = ceiling.quantiser(keyframe, every);
    const double spent = cost(i) * std::exp2(((keyframe ? 17 : 20) - quantiser) / 6.0);
    ceiling.observe(keyframe, every, quantiser, static_cast<std::int64_t>(spent));
    if (!keyframe) run.quantisers.push_back(quantiser);
    bits += spent;
  }
  run.rateShare = bits / (static_cast<double>(kInterval) * intervals);
  run.overCeiling = ceiling.overCeiling();
  return run;
}

TEST(QuantiserCeiling, UnderTheCeilingEveryPictureKeepsTheConstantQuality) {
  const std::vector<std::pair<std::string, Simulated>> cases = {
      {"a tenth of the ceiling a picture", simulate(300, 1, [](int) { return 0.1 * kInterval; })},
      {"a picture every fourth interval at twice an interval's worth",
       simulate(300, 4, [](int) { return 2.0 * kInterval; })},
      {"large keyframes of a still screen", simulate(300, 1, [](int i) { return i % 60 == 0 ? 8.0 * kInterval : 0.0; })},
  };
  for (const auto& [what, run] : cases) {
    EXPECT_TRUE(std::all_of(run.quantisers.begin(), run.quantisers.end(), [](int q) { return q == 20; })) << what;
    EXPECT_FALSE(run.overCeiling) << what;
  }
}

TEST(QuantiserCeiling, OverTheCeilingTheQuantiserRisesUntilTheRateFits) {
  // Content costing 4 times the ceiling at the base needs 12 steps more.
  const Simulated run = simulate(600, 1, [](int) { return 4.0 * kInterval; });
  EXPECT_TRUE(run.overCeiling);
  EXPECT_LE(run.rateShare, 1.15);
  EXPECT_GE(run.rateShare, 0.85);
  const std::vector<int> settled(run.quantisers.begin() + 100, run.quantisers.end());
  EXPECT_GE(*std::min_element(settled.begin(), settled.end()), 30);
  EXPECT_LE(*std::max_element(settled.begin(), settled.end()), 35);
  EXPECT_GT(run.quantisers.at(1), 25) << "it rises at once";
}

TEST(QuantiserCeiling, HeavyKeyframesArePaidForByThePicturesAfterThem) {
  // Pictures at most of the ceiling, and keyframes of 30 intervals' worth.
  const Simulated run = simulate(600, 1, [](int i) { return i % 60 == 0 ? 30.0 * kInterval : 0.8 * kInterval; });
  EXPECT_LE(run.rateShare, 1.15);
  EXPECT_FALSE(run.overCeiling) << "the content itself fits";
}

TEST(QuantiserCeiling, ItReturnsToTheConstantQualityWhenTheContentGetsCheap) {
  const Simulated run = simulate(300, 1, [](int i) { return i < 100 ? 8.0 * kInterval : 0.05 * kInterval; });
  EXPECT_GT(run.quantisers.at(98), 30);
  EXPECT_EQ(run.quantisers.back(), 20);
  EXPECT_FALSE(run.overCeiling);
}

TEST(QuantiserCeiling, RareHeavyPicturesDoNotSwingIt) {
  // A pan's pictures: a third of the ceiling, and every 100th twenty times it.
  const Simulated run = simulate(600, 1, [](int i) { return i % 100 == 50 ? 20.0 * kInterval : 0.3 * kInterval; });
  const auto [low, high] = std::minmax_element(run.quantisers.begin(), run.quantisers.end());
  EXPECT_LE(*high - *low, 6);
  EXPECT_LE(run.rateShare, 1.15);
}

}  // namespace
}  // namespace tovek
