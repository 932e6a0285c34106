/*
 * Feeds picture sizes to a switch that turns on when a window's bytes are far under a ceiling and
 * off when they come near it. Steps add up inside the economy, which answers only when the setting
 * changes, so their order matters. The second test also asks for a verdict that can come before a
 * window ends and needs more than one picture.
 */
#include "platform/encoder_control/analysis_economy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tovek {
namespace {

// A window of 10 intervals whose ceiling is 1000 bytes.
constexpr int kWindow = 10;
constexpr std::int64_t kCeiling = 1000;

// Each step: the intervals since the picture before, its bytes, and the
// setting the step must report (empty: no change).
struct Step {
  int intervals;
  std::int64_t bytes;
  std::optional<bool> change;
};

TEST(AnalysisEconomy, StartsFarUnderTheCeilingAndStopsNearIt) {
  // Against the ceiling of 1000, windows of 300 and 330 bytes start it, 500 changes nothing in
  // either state, 600 keeps it on and 610 stops it. In the last case the first window overruns by
  // 2 intervals; carried over, they would end the next window at the 9-interval step, not one step
  // later.
  const std::vector<std::pair<std::string, std::vector<Step>>> cases = {
      {"a window at a third of the ceiling starts it at its end",
       {{1, 100, std::nullopt}, {8, 200, std::nullopt}, {1, 30, true}}},
      {"half the ceiling neither starts it",
       {{5, 250, std::nullopt}, {5, 250, std::nullopt}}},
      {"nor stops it once started",
       {{10, 300, true}, {10, 500, std::nullopt}, {10, 600, std::nullopt}, {10, 610, false}}},
      {"each window is judged alone",
       {{10, 900, std::nullopt}, {10, 100, true}}},
      {"a picture after a long still stretch counts as a window of its own cost",
       {{10, 100, true}, {30, 2400, false}}},
      {"a window that ends between pictures carries nothing over",
       {{12, 100, true}, {9, 900, std::nullopt}, {1, 0, false}}},
  };
  for (const auto& [what, steps] : cases) {
    AnalysisEconomy economy(kWindow, kCeiling);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(economy.observe(steps[i].intervals, steps[i].bytes), steps[i].change) << what << ", step " << i;
    }
  }
}

TEST(AnalysisEconomy, BusyFarUnderTheCeilingIsJudgedFromHalfAWindow) {
  // Five pictures make 130 bytes in 5 intervals, where the ceiling's share is 500; no window has
  // ended, so no change is reported.
  const std::vector<Step> fivePictures(5, {1, 26, std::nullopt});
  std::vector<Step> busyWindow(9, {1, 30, std::nullopt});
  busyWindow.push_back({1, 30, true});
  const std::vector<std::tuple<std::string, std::vector<Step>, bool>> cases = {
      {"half a window of pictures at a quarter of the ceiling", fivePictures, true},
      {"a busy window that started the economy", busyWindow, true},
      {"less than half a window", {{4, 10, std::nullopt}}, false},
      {"half a window at half the ceiling", {{5, 250, std::nullopt}}, false},
      {"a window that started and one that stopped the economy", {{10, 300, true}, {10, 700, false}}, false},
      {"a window far under with one picture", {{10, 100, true}}, false},
      {"half a window with one picture in seven intervals", {{7, 10, std::nullopt}}, false},
  };
  for (const auto& [what, steps, expected] : cases) {
    AnalysisEconomy economy(kWindow, kCeiling);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(economy.observe(steps[i].intervals, steps[i].bytes), steps[i].change) << what << ", step " << i;
    }
    // Asked once, after the last step: a single picture of 100 bytes starts the economy but does
    // not count as busy.
    EXPECT_EQ(economy.busyFarUnder(), expected) << what;
  }
}

}  // namespace
}  // namespace tovek
