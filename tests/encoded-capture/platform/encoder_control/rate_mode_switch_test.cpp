/*
 * Tests the choice between the two rate modes in two halves: which mode the content calls for, and
 * at which picture a change may happen. The first depends on the running mode and the two flags
 * passed in, the second on the pictures observed so far. Neither question changes the mode; only
 * the explicit call to change it does.
 */
#include "platform/encoder_control/rate_mode_switch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovek {
namespace {

TEST(RateModeSwitch, EachModeGivesWayOnlyToWhatTheContentAsksFor) {
  struct Case {
    RateMode running;
    bool overCeiling;
    bool busyFarUnder;
    std::optional<RateMode> wanted;
    std::string what;
  };
  const std::vector<Case> cases = {
      {RateMode::rateFactor, false, false, std::nullopt, "quiet or near the ceiling: x264's control stays"},
      {RateMode::rateFactor, true, false, std::nullopt, "over the ceiling: x264's control stays"},
      {RateMode::rateFactor, false, true, RateMode::constantQuantiser, "busy far under: constant quantisers"},
      {RateMode::constantQuantiser, false, true, std::nullopt, "still far under: they stay"},
      {RateMode::constantQuantiser, false, false, std::nullopt, "quiet: they stay"},
      {RateMode::constantQuantiser, true, false, RateMode::rateFactor, "over the ceiling: x264's control"},
  };
  for (const Case& c : cases) {
    // A const switch built anew for each row, so no row can inherit state from the one before.
    const RateModeSwitch modes(c.running);
    EXPECT_EQ(modes.wanted(c.overCeiling, c.busyFarUnder), c.wanted) << c.what;
  }
}

TEST(RateModeSwitch, ChangesOnlyAtAKeyframeThatDoesNotFollowAnother) {
  RateModeSwitch modes(RateMode::rateFactor);
  EXPECT_FALSE(modes.mayChangeAt(false));
  EXPECT_TRUE(modes.mayChangeAt(true));
  // One observed keyframe blocks the next, and one observed predicted picture lifts the block
  // again.
  modes.observe(true);
  EXPECT_FALSE(modes.mayChangeAt(true)) << "the second of two keyframes in a row";
  modes.observe(false);
  EXPECT_TRUE(modes.mayChangeAt(true));
  modes.change();
  EXPECT_EQ(modes.mode(), RateMode::constantQuantiser);
  modes.change();
  EXPECT_EQ(modes.mode(), RateMode::rateFactor);
}

}  // namespace
}  // namespace tovek
