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

// Missed intervals are counted in whole periods from the last frame, capped,
// and never across the take's start, a pause or a resume.
TEST(TakeTimeline, MissedFramesLieBetweenTheLastFrameAndNow) {
  TakeTimeline timeline;
  timeline.begin(1'000'000);
  EXPECT_TRUE(timeline.missedFrames(1'500'000, 100'000, 10).empty());  // no frame yet
  timeline.nextFramePts(1'000'000, true);
  EXPECT_TRUE(timeline.missedFrames(1'140'000, 100'000, 10).empty());  // less than half an interval late
  EXPECT_EQ(timeline.missedFrames(1'160'000, 100'000, 10), (std::vector<std::int64_t>{100'000}));
  EXPECT_EQ(timeline.missedFrames(1'400'000, 100'000, 2), (std::vector<std::int64_t>{100'000, 200'000}));
  timeline.nextFramePts(1'400'000, false);
  timeline.pause(450'000);
  EXPECT_TRUE(timeline.missedFrames(1'900'000, 100'000, 10).empty());
  timeline.resume(2'000'000);
  EXPECT_TRUE(timeline.missedFrames(2'500'000, 100'000, 10).empty());  // the resumed frame comes first
  EXPECT_EQ(timeline.nextFramePts(2'500'000, false), 450'000);
  // The resumed frame, stamped at the cut, ran at host 2.5 s: intervals count
  // from there.
  EXPECT_TRUE(timeline.missedFrames(2'500'000, 100'000, 10).empty());
  EXPECT_EQ(timeline.missedFrames(2'700'000, 100'000, 10), (std::vector<std::int64_t>{1'050'000}));
}

}  // namespace
}  // namespace tovek
