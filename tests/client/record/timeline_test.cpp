// tovek-record's own account of the take's time, which must agree with the
// helper's: pauses cut out, a resume before the pause point removing nothing.
#include <gtest/gtest.h>

#include "timeline.hpp"

namespace tovek::record {
namespace {

TEST(Timeline, CutsPausesOutOfStreamTime) {
  Timeline timeline;
  EXPECT_EQ(timeline.streamUs(5'000'000), 0);
  EXPECT_FALSE(timeline.hostUsAt(0));
  timeline.go(1'000'000);
  EXPECT_EQ(timeline.streamUs(3'000'000), 2'000'000);
  EXPECT_EQ(timeline.hostUsAt(2'500'000), 3'500'000);
  timeline.pause(4'000'000);
  EXPECT_EQ(timeline.streamUs(6'000'000), 3'000'000) << "held at the pause point";
  EXPECT_FALSE(timeline.hostUsAt(4'000'000)) << "no stop falls due while paused";
  timeline.resume(6'500'000);
  EXPECT_EQ(timeline.streamUs(7'000'000), 3'500'000);
  EXPECT_EQ(timeline.hostUsAt(4'000'000), 7'500'000);
}

TEST(Timeline, AResumeBeforeThePausePointRemovesNothing) {
  Timeline timeline;
  timeline.go(0);
  timeline.pause(1'000'000);
  timeline.resume(900'000);
  EXPECT_EQ(timeline.streamUs(2'000'000), 2'000'000);
}

}  // namespace
}  // namespace tovek::record
