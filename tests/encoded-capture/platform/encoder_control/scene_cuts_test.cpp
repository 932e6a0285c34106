/*
 * Feeds made-up picture sizes to the scene cut judge and checks when it still allows cuts. A cut
 * is weighed against the predicted pictures before it, and one that saves too little holds further
 * cuts back until the interval's own keyframe arrives.
 */
#include "platform/encoder_control/scene_cuts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovek {
namespace {

constexpr std::int64_t kPredicted = 80'000;  // bits of each predicted picture before the cut

TEST(SceneCuts, ACutNoLargerThanThePredictedPicturesHoldsCutsUntilTheIntervalsKeyframe) {
  struct Case {
    std::int64_t cutBits;
    bool allowedAfter;
    std::string what;
  };
  const std::vector<Case> cases = {
      {40 * kPredicted, true, "another screen: many times the pictures before it"},
      {3 * kPredicted, true, "a cut that pays for itself"},
      {kPredicted * 3 / 2, false, "flat animation: about the pictures' size"},
      {kPredicted / 2, false, "smaller than they"},
  };
  for (const Case& c : cases) {
    SceneCuts cuts;
    // Twenty equal pictures settle the size a cut is compared with, 80,000 bits. Against that, a
    // cut of 240,000 bits leaves cuts allowed, while one of 120,000 stops them.
    for (int i = 0; i < 20; ++i) cuts.observe(false, false, kPredicted);
    ASSERT_TRUE(cuts.allowed()) << c.what;
    cuts.observe(false, true, c.cutBits);
    EXPECT_EQ(cuts.allowed(), c.allowedAfter) << c.what;
    for (int i = 0; i < 50; ++i) cuts.observe(false, false, kPredicted);
    EXPECT_EQ(cuts.allowed(), c.allowedAfter) << c.what << ": predicted pictures change nothing";
    cuts.observe(true, true, c.cutBits);
    EXPECT_TRUE(cuts.allowed()) << c.what << ": the interval's keyframe lets cuts come again";
  }
}

TEST(SceneCuts, FollowsTheSizeOfThePicturesNow) {
  SceneCuts cuts;
  for (int i = 0; i < 20; ++i) cuts.observe(false, false, kPredicted);
  // Motion grows the predicted pictures tenfold: a cut of five times the
  // old size is now half of theirs.
  for (int i = 0; i < 40; ++i) cuts.observe(false, false, 10 * kPredicted);
  cuts.observe(false, true, 5 * kPredicted);
  EXPECT_FALSE(cuts.allowed());
}

TEST(SceneCuts, TheStreamsFirstKeyframeJudgesNothing) {
  SceneCuts cuts;
  // No predicted picture has come before, so even 1000 bits has nothing to be called small
  // against.
  cuts.observe(false, true, 1000);
  EXPECT_TRUE(cuts.allowed());
}

}  // namespace
}  // namespace tovek
