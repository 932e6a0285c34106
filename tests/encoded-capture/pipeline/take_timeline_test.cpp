#include "pipeline/take_timeline.hpp"

#include <gtest/gtest.h>

#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::raisedMessage;

TEST(TakeTimeline, PausesLeaveStreamTime) {
  TakeTimeline timeline;
  EXPECT_EQ(raisedMessage([&] { timeline.streamTime(0); }), "Not begun");
  EXPECT_EQ(raisedMessage([&] { timeline.pause(0); }), "Not begun");
  timeline.begin(1'000'000);
  EXPECT_EQ(raisedMessage([&] { timeline.begin(2'000'000); }), "Already begun");
  EXPECT_EQ(timeline.nextFramePts(1'500'000, true), 0);  // the first frame starts the stream
  EXPECT_EQ(timeline.nextFramePts(1'500'000, false), 500'000);

  timeline.pause(700'000);  // cut at host 1.7 s
  EXPECT_EQ(timeline.pausedAt(), 1'700'000);
  EXPECT_EQ(raisedMessage([&] { timeline.pause(800'000); }), "Invalid command state");
  timeline.keyframeSent();
  timeline.resume(2'700'000);  // one second cut out
  EXPECT_FALSE(timeline.paused());
  EXPECT_TRUE(timeline.keyframeDue());
  EXPECT_EQ(timeline.streamTime(2'700'000), 700'000);
  EXPECT_EQ(timeline.hostTime(700'000), 2'700'000);
  // The resumed frame carries the cut whenever its tick runs; then time goes on.
  EXPECT_EQ(timeline.nextFramePts(2'750'000, false), 700'000);
  EXPECT_EQ(timeline.nextFramePts(2'750'000, false), 750'000);
  EXPECT_EQ(raisedMessage([&] { timeline.resume(3'000'000); }), "Invalid command state");
}

TEST(TakeTimeline, AResumeStampedBeforeThePauseCutRemovesNothing) {
  TakeTimeline timeline;
  timeline.begin(0);
  timeline.pause(500'000);
  timeline.resume(200'000);
  EXPECT_EQ(timeline.streamTime(600'000), 600'000);
  EXPECT_EQ(timeline.nextFramePts(600'000, false), 500'000);
}

}  // namespace
}  // namespace tovek
