#include "platform/encoder_control/rate_controller.hpp"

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
  std::vector<int> levels;     // of every picture, in order
  std::vector<int> pLevels;    // of the pictures that are not keyframes
  double rateShare = 0;        // bits over the whole run against what the ceiling allowed
  bool overCeiling = false;    // after the last picture
};

bool everyInterval(int i) { return i % 60 == 0; }

// A picture every `every` intervals for `intervals` intervals, a keyframe
// where `keyframeAt` says (every 60), each costing cost(i) bits at level 20
// and half as much for each 6 levels above. With constant quantisers a
// keyframe's cost is given at 17, as the controller codes keyframes finer;
// under x264's control x264 does.
Simulated simulate(RateMode mode, int intervals, int every, const std::function<double(int)>& cost,
                   const std::function<bool(int)>& keyframeAt = everyInterval) {
  RateController control(20, 10, kInterval, kBuffer);
  Simulated run;
  double bits = 0;
  for (int i = 0; i < intervals; i += every) {
    const bool keyframe = keyframeAt(i);
    const int level = control.level(mode, keyframe, every);
    const int costedAt = keyframe && mode == RateMode::constantQuantiser ? 17 : 20;
    const double spent = cost(i) * std::exp2((costedAt - level) / 6.0);
    control.observe(mode, keyframe, every, level, static_cast<std::int64_t>(spent));
    run.levels.push_back(level);
    if (!keyframe) run.pLevels.push_back(level);
    bits += spent;
  }
  run.rateShare = bits / (static_cast<double>(kInterval) * intervals);
  run.overCeiling = control.overCeiling();
  return run;
}

const std::vector<std::pair<std::string, RateMode>> kModes = {{"x264's control", RateMode::rateFactor},
                                                              {"constant quantisers", RateMode::constantQuantiser}};

TEST(RateController, UnderTheCeilingTheLevelGoesAsFineAsHalfTheCeilingAllows) {
  struct Case {
    std::string what;
    int every;
    std::function<double(int)> costAtBase;  // of picture i, in intervals' worth
    int finest, coarsest;                   // of the P pictures once settled
    double lowestShare, highestShare;
  };
  const std::vector<Case> cases = {
      {"a tenth of the ceiling a picture", 1, [](int) { return 0.1; }, 10, 10, 0.25, 0.5},
      {"a third of the ceiling a picture", 1, [](int) { return 0.33; }, 15, 19, 0.4, 0.55},
      {"four fifths of the ceiling a picture", 1, [](int) { return 0.8; }, 20, 20, 0.75, 0.85},
      {"a picture every fourth interval at twice an interval's worth", 4, [](int) { return 2.0; }, 20, 20, 0.45,
       0.55},
      // Screens jumping every second and a half: the still second between
      // two jumps is no room for the next. Until the second, the first
      // looks like a still page's keyframe.
      {"a jump of 25 intervals' worth every 45, still between", 1,
       [](int i) { return i % 45 == 0 ? 25.0 : 0.05; }, 19, 30, 0.5, 0.7},
      {"a jump of 8 intervals' worth every 45, still between", 1, [](int i) { return i % 45 == 0 ? 8.0 : 0.05; },
       10, 19, 0.2, 0.55},
  };
  for (const auto& [mode, rateMode] : kModes) {
    for (const Case& c : cases) {
      const Simulated run = simulate(rateMode, 600, c.every, [&](int i) { return c.costAtBase(i) * kInterval; });
      const std::vector<int> settled(run.pLevels.begin() + 30, run.pLevels.end());
      const auto [low, high] = std::minmax_element(settled.begin(), settled.end());
      EXPECT_GE(*low, c.finest) << mode << ": " << c.what;
      EXPECT_LE(*high, c.coarsest) << mode << ": " << c.what;
      EXPECT_GE(run.rateShare, c.lowestShare) << mode << ": " << c.what;
      EXPECT_LE(run.rateShare, c.highestShare) << mode << ": " << c.what;
      EXPECT_FALSE(run.overCeiling) << mode << ": " << c.what;
    }
  }
  // Constant quantisers keep a still screen's large keyframes out of the
  // content's cost; the pictures after them pay.
  const Simulated still =
      simulate(RateMode::constantQuantiser, 300, 1, [](int i) { return i % 60 == 0 ? 8.0 * kInterval : 0.0; });
  EXPECT_TRUE(std::all_of(still.pLevels.begin(), still.pLevels.end(), [](int q) { return q == 20; }));
  EXPECT_FALSE(still.overCeiling);
}

TEST(RateController, OverTheCeilingTheLevelRisesUntilTheRateFits) {
  for (const auto& [mode, rateMode] : kModes) {
    // Content costing 4 times the ceiling at the base needs 12 levels more.
    const Simulated run = simulate(rateMode, 600, 1, [](int) { return 4.0 * kInterval; });
    EXPECT_TRUE(run.overCeiling) << mode;
    EXPECT_LE(run.rateShare, 1.15) << mode;
    EXPECT_GE(run.rateShare, 0.85) << mode;
    const std::vector<int> settled(run.pLevels.begin() + 100, run.pLevels.end());
    EXPECT_GE(*std::min_element(settled.begin(), settled.end()), 30) << mode;
    EXPECT_LE(*std::max_element(settled.begin(), settled.end()), 35) << mode;
    EXPECT_GT(run.pLevels.at(1), 25) << mode << ": it rises at once";
  }
}

TEST(RateController, HeavyKeyframesArePaidForByThePicturesAfterThem) {
  for (const auto& [mode, rateMode] : kModes) {
    // Pictures at most of the ceiling, and keyframes of 30 intervals' worth.
    const Simulated run =
        simulate(rateMode, 600, 1, [](int i) { return i % 60 == 0 ? 30.0 * kInterval : 0.8 * kInterval; });
    EXPECT_LE(run.rateShare, 1.15) << mode;
  }
  EXPECT_FALSE(simulate(RateMode::constantQuantiser, 600, 1, [](int i) {
                 return i % 60 == 0 ? 30.0 * kInterval : 0.8 * kInterval;
               }).overCeiling)
      << "the content itself fits";
}

// A page of dense text scrolling and jumping back to its top every 40
// pictures: each jump costs 30 intervals' worth at the base, the scrolled
// pictures between a fifth of one. Under x264's control a jump is coded at
// the level of the pictures around it, not squeezed into what is left of
// the ceiling, and the level holds steady while the rate fits.
TEST(RateController, LargePicturesTakeTheLevelOfThePicturesAroundThem) {
  const Simulated run =
      simulate(RateMode::rateFactor, 1200, 1, [](int i) { return i % 40 == 0 ? 30.0 * kInterval : 0.2 * kInterval; });
  EXPECT_LE(run.rateShare, 1.15);
  EXPECT_GE(run.rateShare, 0.85);
  for (std::size_t i = 400; i < run.levels.size(); i += 40) {
    EXPECT_LE(run.levels[i] - run.levels[i - 1], 1) << "jump at picture " << i;
  }
  const auto [low, high] = std::minmax_element(run.levels.begin() + 400, run.levels.end());
  EXPECT_LE(*high - *low, 4);
}

// Back to the base at once; finer only once it has stayed cheap a while,
// since screens that were expensive a moment ago may soon be again.
TEST(RateController, ItComesBackDownWhenTheContentGetsCheap) {
  for (const auto& [mode, rateMode] : kModes) {
    const Simulated run =
        simulate(rateMode, 1500, 1, [](int i) { return i < 100 ? 8.0 * kInterval : 0.05 * kInterval; });
    EXPECT_GT(run.pLevels.at(97), 30) << mode;
    EXPECT_EQ(run.pLevels.at(250), 20) << mode;
    EXPECT_EQ(run.pLevels.back(), 10) << mode;
    EXPECT_FALSE(run.overCeiling) << mode;
  }
}

// A page of text with a clock: its keyframes cost 8 intervals' worth at
// the base, the pictures between them a twentieth of one. The take's first
// keyframe is one of many, not the content's cost per interval.
TEST(RateController, ItGoesFinerWithinASecondOfTheFirstKeyframe) {
  for (const auto& [mode, rateMode] : kModes) {
    const Simulated run =
        simulate(rateMode, 600, 1, [](int i) { return (i % 60 == 0 ? 8.0 : 0.05) * kInterval; });
    EXPECT_LE(run.pLevels.at(30), 13) << mode;
    EXPECT_LE(run.rateShare, 0.55) << mode;
    EXPECT_FALSE(run.overCeiling) << mode;
  }
}

// x264 cuts to another screen at a take's second picture: the content
// after it is what a take opening there shows.
TEST(RateController, ACutAtTheSecondPictureCountsAsTheTakesOpening) {
  const auto page = [](int i) { return (i % 60 == 0 ? 8.0 : 0.05) * kInterval; };
  const Simulated opened = simulate(RateMode::rateFactor, 600, 1, page);
  const Simulated cut = simulate(
      RateMode::rateFactor, 601, 1, [&](int i) { return i == 0 ? 4.0 * kInterval : page(i - 1); },
      [](int i) { return i <= 1 || (i - 1) % 60 == 0; });
  // Their predicted pictures side by side, from the content's first.
  for (const int at : {5, 30, 60}) EXPECT_LE(cut.pLevels.at(at), opened.pLevels.at(at) + 1) << "picture " << at;
}

// Flat full-screen motion that x264 codes as all keyframes, at a tenth of
// the ceiling: it goes as fine as the same content in predicted pictures.
TEST(RateController, ContentThatComesOutAllKeyframesIsJudgedAsAnyOther) {
  const auto cost = [](int) { return 0.1 * kInterval; };
  const Simulated predicted = simulate(RateMode::rateFactor, 300, 1, cost);
  const Simulated keyframes = simulate(RateMode::rateFactor, 300, 1, cost, [](int) { return true; });
  EXPECT_LE(keyframes.levels.back(), predicted.pLevels.back() + 1);
  EXPECT_LE(keyframes.rateShare, 0.55);
}

TEST(RateController, RareHeavyPicturesDoNotSwingIt) {
  // A pan's pictures: a third of the ceiling, and every 100th twenty times it.
  const Simulated run = simulate(RateMode::constantQuantiser, 600, 1,
                                 [](int i) { return i % 100 == 50 ? 20.0 * kInterval : 0.3 * kInterval; });
  const auto [low, high] = std::minmax_element(run.pLevels.begin(), run.pLevels.end());
  EXPECT_LE(*high - *low, 6);
  EXPECT_LE(run.rateShare, 1.15);
}

}  // namespace
}  // namespace tovek
