/*
 * Tests the ways a take can end: a stop command or the end of input through applyFinish, a closed
 * window through windowClosed, and a failed stream through streamStopped. Each test records a
 * short take on an EncoderRig with a hand-set clock and timer, ends it, then reads the headers,
 * packets, error lines and encoder state left behind. A picture has to arrive before "go", and
 * "go" before the ticks. Command stamps are clock times, while packets and "endUs" count from
 * "go". Endings that terminate the program surface as a ProcessExit carrying the status.
 */
#include "take/end_of_take.hpp"

#include <gtest/gtest.h>

#include "take/frame_intake.hpp"
#include "take/take_control.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;
using testing::ProcessExit;
using testing::raisedMessage;
using testing::SentPacket;

// Not zero, so that a clock time mistaken for a stream time shows up: stamp 1,100,000 is stream
// time 100,000.
constexpr std::int64_t kGo = 1'000'000;

// "ready", "go" at kGo, then a frame every 33,333 µs from kGo for `frames` ticks.
void record(EncoderRig& rig, int frames) {
  // The clock is set before the sample because the picture keeps its arrival time, which later
  // decides where a closed window ends the take.
  rig.io.clockUs = kGo;
  takeSample(*rig.encoder, completeSample());
  applyControl(*rig.encoder, "go", kGo);
  // With `frames` at 0 the take has begun but no tick has encoded anything, a state several tests
  // below rely on.
  for (int i = 0; i < frames; ++i) rig.tickAt(kGo + i * 33'333);
}

// Returns -1 when the action comes back normally, so that a plain return can't be mistaken for an
// exit with status 0.
int exitStatusOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProcessExit& exit) {
    return exit.status;
  }
  return -1;
}

// Needs at least one frame on the output, since back() of an empty list is undefined.
nlohmann::json lastHeader(const EncoderRig& rig) { return rig.io.frames().back().header; }

// Ten ticks reach stream time 299,997, but the stop is stamped 100,000. Frames from 133,332 on are
// dropped, and the one at 99,999 is cut to the 1 µs left before the stop.
TEST(EndOfTake, StopSettlesUpToItsStamp) {
  EncoderRig rig;
  record(rig, 10);
  applyFinish(*rig.encoder, false, kGo + 100'000);
  EXPECT_EQ(lastHeader(rig), (nlohmann::json{{"kind", "end"}, {"endUs", 100'000}}));
  const auto sent = rig.packets();
  ASSERT_EQ(sent.size(), 4u);  // 0, 33333, 66666, 99999 (lasting 1 µs)
  EXPECT_EQ(sent.back(), (SentPacket{99'999, 1, false}));
  EXPECT_TRUE(rig.encoder->saved);
  EXPECT_FALSE(rig.encoder->accepting);
  EXPECT_TRUE(rig.timers.started[0]->cancelled);
  EXPECT_EQ(rig.encoder->session, nullptr);
  EXPECT_EQ(rig.encoder->picture.image(), nullptr);
  // A second finish changes nothing.
  const auto out = rig.io.out();
  applyFinish(*rig.encoder, false, kGo + 200'000);
  applyFinish(*rig.encoder, true, kGo + 200'000);
  EXPECT_EQ(rig.io.out(), out);
}

// The pause has already fixed the end at 150,000, so a stop during it has nothing left to cut. The
// empty error output shows that its early stamp is ignored, not clamped.
TEST(EndOfTake, StopWhilePausedEndsAtThePausesCut) {
  EncoderRig rig;
  record(rig, 10);
  applyControl(*rig.encoder, "pause", kGo + 150'000);
  applyFinish(*rig.encoder, false, kGo + 5'000);  // stamped inside sent video: ignored
  EXPECT_EQ(lastHeader(rig)["endUs"], 150'000);
  EXPECT_EQ(rig.io.err(), "");
}

// Five frames of 33,333 µs have been sent, which makes 166,665. They can't be taken back, so a
// stop at 100,000 moves forward to that point and the 66,665 µs difference is reported.
TEST(EndOfTake, StopInsideSentVideoClamps) {
  EncoderRig rig;
  record(rig, 12);  // frames up to 366,663; sent up to 166,665
  EXPECT_EQ(rig.encoder->lookBehind.emittedEnd(), 166'665);
  applyFinish(*rig.encoder, false, kGo + 100'000);
  EXPECT_EQ(lastHeader(rig)["endUs"], 166'665);
  EXPECT_EQ(rig.io.errLines(),
            std::vector<std::string>{"encoded-capture: late command clamped by 66665 us to preserve emitted video"});
}

// No tick has run, so finishing has to encode the held picture itself: one keyframe at 0, lasting
// until the stop.
TEST(EndOfTake, StopRightAfterGoStillYieldsAFrame) {
  EncoderRig rig;
  record(rig, 0);
  rig.io.clockUs = kGo + 5'000;
  applyFinish(*rig.encoder, false, kGo + 5'000);
  EXPECT_EQ(rig.kinds(), (std::vector<std::string>{"ready", "config", "packet", "end"}));
  EXPECT_EQ(rig.packets(), (std::vector<SentPacket>{{0, 5'000, true}}));
  EXPECT_EQ(lastHeader(rig)["endUs"], 5'000);
}

// A take of no length has no room for a packet. A stamp before "go" ends at 0 as well, so "endUs"
// is never negative here.
TEST(EndOfTake, StopAtOrBeforeGoSendsConfigButNoPacket) {
  for (const std::int64_t stamp : {kGo, kGo - 400'000}) {
    EncoderRig rig;
    record(rig, 0);
    applyFinish(*rig.encoder, false, stamp);
    EXPECT_EQ(rig.kinds(), (std::vector<std::string>{"ready", "config", "end"}));
    EXPECT_EQ(lastHeader(rig)["endUs"], 0);
  }
}

TEST(EndOfTake, StopWithoutVideo) {
  EncoderRig before;  // no "go"
  takeSample(*before.encoder, completeSample());
  EXPECT_EQ(raisedMessage([&] { applyFinish(*before.encoder, false, kGo); }), "No video received");
  EncoderRig noPicture;  // "go" can't happen without a picture, but no frame either way
  // Starts the timeline directly, past applyControl, to get a running take that has no picture.
  noPicture.encoder->timeline.begin(kGo);
  EXPECT_EQ(raisedMessage([&] { applyFinish(*noPicture.encoder, false, kGo); }), "No video received");
  // The error must not skip the clean-up: the encoder stops accepting and lets go of its session
  // in both cases.
  for (EncoderRig* rig : {&before, &noPicture}) {
    EXPECT_FALSE(rig->encoder->accepting);
    EXPECT_EQ(rig->encoder->session, nullptr);
  }
  EXPECT_EQ(before.kinds(), std::vector<std::string>{"ready"});
  EXPECT_EQ(noPicture.kinds(), std::vector<std::string>{});
}

// End of input cancels the take. What was sent stays as it is, the packets still held back are
// thrown away and no "end" follows, which is why the stamp passed here can be 0.
TEST(EndOfTake, EndOfInputDropsBufferedPackets) {
  EncoderRig rig;
  record(rig, 12);
  const auto sentBefore = rig.packets();
  applyFinish(*rig.encoder, true, 0);
  EXPECT_EQ(rig.packets(), sentBefore);
  EXPECT_NE(rig.kinds().back(), "end");
  EXPECT_EQ(rig.encoder->lookBehind.size(), 0u);
  EXPECT_FALSE(rig.encoder->saved);
}

// A closed window ends the take at its last picture, or at the end of the sent video if that is
// later. Here the picture is at stream time 0 and video is sent up to 166,665, so the latter wins.
TEST(EndOfTake, WindowClosesDuringATake) {
  EncoderRig rig(testing::smallSettings(true));
  record(rig, 12);  // the picture arrived at kGo
  rig.io.clockUs = kGo + 400'000;
  EXPECT_EQ(exitStatusOf([&] { windowClosed(*rig.encoder); }), 0);
  // The picture is older than the sent video: the take ends where it ends.
  EXPECT_EQ(lastHeader(rig), (nlohmann::json{{"kind", "end"}, {"endUs", 166'665}}));
  EXPECT_EQ(rig.io.errLines(), std::vector<std::string>{"encoded-capture: window closed, take ended at 166665 us"});
  EXPECT_EQ(rig.encoder->session, nullptr);
}

// The opposite case: the last picture, at 150,000, is later than the sent video, so the end falls
// exactly there. Later ticks only repeated that picture, and what they added is cut off.
TEST(EndOfTake, WindowClosesShortlyAfterItsLastPicture) {
  EncoderRig rig(testing::smallSettings(true));
  record(rig, 6);
  rig.io.clockUs = kGo + 150'000;
  takeSample(*rig.encoder, completeSample());  // the last picture, at stream 150 ms
  rig.tickAt(kGo + 199'998);
  rig.tickAt(kGo + 233'331);
  EXPECT_EQ(exitStatusOf([&] { windowClosed(*rig.encoder); }), 0);
  EXPECT_EQ(lastHeader(rig)["endUs"], 150'000);
  EXPECT_EQ(rig.packets().back().ptsUs + rig.packets().back().durationUs, 150'000);
}

// The pause's cut at 80,000 decides the end, not the picture's arrival at stream time 0.
TEST(EndOfTake, WindowClosesWhilePaused) {
  EncoderRig rig(testing::smallSettings(true));
  record(rig, 3);
  applyControl(*rig.encoder, "pause", kGo + 80'000);
  EXPECT_EQ(exitStatusOf([&] { windowClosed(*rig.encoder); }), 0);
  EXPECT_EQ(lastHeader(rig)["endUs"], 80'000);
  EXPECT_EQ(rig.io.errLines(), std::vector<std::string>{"encoded-capture: window closed, take ended at 80000 us"});
}

TEST(EndOfTake, WindowClosesBeforeAnyFrameWasEncoded) {
  EncoderRig rig(testing::smallSettings(true));
  record(rig, 0);  // "go" applied, no tick yet: the window's last picture is encoded now
  EXPECT_EQ(exitStatusOf([&] { windowClosed(*rig.encoder); }), 0);
  EXPECT_EQ(lastHeader(rig)["endUs"], 33'333);  // never before one frame interval
}

// Before "go" there is no take to save, so closing the window is an error with status 1, unlike
// during a take, where it ends with 0.
TEST(EndOfTake, WindowClosesBeforeGoOrAfterTheTake) {
  EncoderRig early(testing::smallSettings(true));
  takeSample(*early.encoder, completeSample());
  EXPECT_EQ(exitStatusOf([&] { windowClosed(*early.encoder); }), 1);
  EXPECT_EQ(early.io.err(), "encoded-capture: CaptureError(message: \"Window closed before the take began\")\n");

  EncoderRig cancelled(testing::smallSettings(true));
  record(cancelled, 3);
  applyFinish(*cancelled.encoder, true, 0);
  // Called without exitStatusOf, so an unexpected exit would escape as an exception and fail the
  // test.
  windowClosed(*cancelled.encoder);  // does nothing, returns
  EXPECT_EQ(cancelled.io.err(), "");
}

// Only one combination ends well: a window capture whose stream reports windowClosed finishes the
// take with status 0. The same fault in a display capture, or another fault in a window capture,
// exits with 1.
TEST(EndOfTake, StreamStops) {
  const StreamError closed(StreamFault::windowClosed, "The window went away");
  const StreamError lost(StreamFault::connectionInterrupted, "The connection was interrupted");

  EncoderRig display;  // a display capture: -3815 is as fatal as any other stop
  record(display, 3);
  EXPECT_EQ(exitStatusOf([&] { streamStopped(*display.encoder, closed); }), 1);
  EXPECT_EQ(display.io.err(),
            "encoded-capture: Error Domain=SCStreamErrorDomain Code=-3815 \"The window went away\"\n");

  EncoderRig window(testing::smallSettings(true));
  record(window, 3);
  EXPECT_EQ(exitStatusOf([&] { streamStopped(*window.encoder, lost); }), 1);
  EncoderRig closing(testing::smallSettings(true));
  record(closing, 3);
  EXPECT_EQ(exitStatusOf([&] { streamStopped(*closing.encoder, closed); }), 0);

  EncoderRig ended;  // after "end" every stop is ignored
  record(ended, 3);
  applyFinish(*ended.encoder, false, kGo + 50'000);
  // The take has already been finished, so even a lost connection neither exits nor prints
  // anything.
  streamStopped(*ended.encoder, lost);
  EXPECT_EQ(ended.io.err(), "");
}

}  // namespace
}  // namespace tovek
