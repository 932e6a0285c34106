/*
 * Applies "go", "pause", "resume" and "stop" straight to an encoder on scripted services and
 * checks how stream time, submitted frames and sent packets follow. Stream time is the host stamp
 * minus the epoch set by "go" minus the paused spans. A pause cannot cut into video already sent,
 * so a late one is moved forward to the end of that video. The tests pass the command's stamp and
 * the clock separately, since the stamp decides where a cut falls.
 */
#include "take/take_control.hpp"

#include <tuple>

#include <gtest/gtest.h>

#include "take/frame_intake.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;
using testing::raisedMessage;
using testing::SentPacket;

// Ten frames a second give a period of exactly 100 ms, so the worked examples have no rounding in
// them.
EncoderSettings tenFps() {
  return {.output = {.width = 64, .height = 48, .fps = 10, .bitrate = 1000000}, .windowMode = false};
}

// One complete sample is what makes the encoder ready; until it has one, "go" is refused with
// "Capture not ready".
void makeReady(EncoderRig& rig) { takeSample(*rig.encoder, completeSample()); }

// Every 100 ms from `from` to `to` inclusive, as the timer would.
void tickEvery100ms(EncoderRig& rig, std::int64_t from, std::int64_t to) {
  for (std::int64_t t = from; t <= to; t += 100'000) rig.tickAt(t);
}

TEST(TakeControl, WorkedExampleWithoutClamp) {
  EncoderRig rig(tenFps());
  makeReady(rig);
  rig.io.clockUs = 1'000'000;
  applyControl(*rig.encoder, "go", 1'000'000);
  EXPECT_EQ(rig.encoder->timeline.epochUs(), 1'000'000);
  ASSERT_EQ(rig.timers.started.size(), 1u);
  EXPECT_EQ(rig.timers.started[0]->periodNs, 100'000'000);

  tickEvery100ms(rig, 1'000'000, 3'900'000);  // frames at stream 0 … 2.9 s
  rig.io.clockUs = 4'000'000;
  applyControl(*rig.encoder, "pause", 4'000'000);
  EXPECT_EQ(rig.encoder->timeline.pausedAt(), 4'000'000);
  // The cut is at 4,000,000 - 1,000,000 = 3,000,000. The pause sends the frames still waiting and
  // ends the last one, from 2.9 s, exactly there.
  EXPECT_EQ(rig.encoder->lookBehind.emittedEnd(), 3'000'000);
  EXPECT_EQ(rig.io.err(), "");

  tickEvery100ms(rig, 4'100'000, 6'400'000);  // paused: nothing encoded
  const auto submittedWhilePaused = rig.session().submissions.size();
  // The 30 are the ticks from 1.0 s to 3.9 s inclusive; the ticks during the pause add none.
  EXPECT_EQ(submittedWhilePaused, 30u);

  rig.io.clockUs = 6'500'000;
  applyControl(*rig.encoder, "resume", 6'500'000);
  EXPECT_EQ(rig.encoder->timeline.streamTime(6'500'000), 3'000'000);  // 2.5 s cut out
  // The resume submits a frame itself, without waiting for a tick, so that the video goes on
  // exactly at the cut. It has to be a keyframe.
  ASSERT_EQ(rig.session().submissions.size(), 31u);
  EXPECT_EQ(rig.session().submissions.back().ptsUs, 3'000'000);
  EXPECT_TRUE(rig.session().submissions.back().forceKeyFrame);

  rig.tickAt(7'000'000);
  EXPECT_EQ(rig.session().submissions.back().ptsUs, 3'500'000);
  EXPECT_FALSE(rig.session().submissions.back().forceKeyFrame);

  // The sent video tiles 0 … 3.5 s; the resumed keyframe continues at the cut.
  const auto sent = rig.packets();
  // 30 packets from before the pause and the resumed keyframe. That keyframe lasts until the next
  // frame, 3,500,000 - 3,000,000 = 500,000 µs.
  ASSERT_EQ(sent.size(), 31u);
  EXPECT_EQ(sent[29], (SentPacket{2'900'000, 100'000, false}));
  EXPECT_EQ(sent[30], (SentPacket{3'000'000, 500'000, true}));
  EXPECT_EQ(rig.encoder->lookBehind.size(), 1u);  // the frame at 3.5 s waits
}

TEST(TakeControl, WorkedExampleWithClamp) {
  EncoderRig rig(tenFps());
  makeReady(rig);
  rig.io.clockUs = 1'000'000;
  applyControl(*rig.encoder, "go", 1'000'000);
  tickEvery100ms(rig, 1'000'000, 4'400'000);  // frames up to stream 3.4 s: sent up to 3.3 s
  EXPECT_EQ(rig.encoder->lookBehind.emittedEnd(), 3'300'000);

  // The stamp asks for a cut at stream time 3.0 s, but video has been sent up to 3.3 s. The pause
  // point moves 300,000 µs later, to 1,000,000 + 3,300,000 = 4,300,000.
  applyControl(*rig.encoder, "pause", 4'000'000);  // arrives late
  EXPECT_EQ(rig.io.errLines(),
            std::vector<std::string>{"encoded-capture: late command clamped by 300000 us to preserve emitted video"});
  EXPECT_EQ(rig.encoder->timeline.pausedAt(), 4'300'000);

  applyControl(*rig.encoder, "resume", 6'500'000);
  // The removed span runs from the moved pause point, not from the stamp: 6,500,000 - 4,300,000 =
  // 2,200,000. Counting from 4,000,000 would put the resumed frame at 3.0 s, on top of sent video.
  EXPECT_EQ(rig.encoder->timeline.streamTime(6'500'000), 3'300'000);  // 2.2 s cut out
  EXPECT_EQ(rig.session().submissions.back().ptsUs, 3'300'000);
}

enum class State { Waiting, Ready, Recording, Paused };

// Walks through the states in order and returns at the one asked for, so each state includes the
// steps of those before it. Recording has had one tick, at stream time 0.
void reach(EncoderRig& rig, State state) {
  rig.io.clockUs = 1'000'000;
  if (state == State::Waiting) return;
  makeReady(rig);
  if (state == State::Ready) return;
  applyControl(*rig.encoder, "go", 1'000'000);
  rig.tickAt(1'000'000);
  if (state == State::Recording) return;
  applyControl(*rig.encoder, "pause", 1'050'000);
}

// Readiness is checked before the word, so even "jump" gets "Capture not ready" while waiting.
// Words are case-sensitive: "Pause" and "GO" are refused like unknown ones.
TEST(TakeControl, TransitionTable) {
  const struct {
    State from;
    const char* word;
    std::string refusal;  // "" when the command is applied
  } cases[] = {
      {State::Waiting, "go", "Capture not ready"},
      {State::Waiting, "pause", "Capture not ready"},
      {State::Waiting, "resume", "Capture not ready"},
      {State::Waiting, "jump", "Capture not ready"},
      {State::Ready, "go", ""},
      {State::Ready, "pause", "Not begun"},
      {State::Ready, "resume", "Invalid command state"},
      {State::Ready, "stop", "Invalid command state"},
      {State::Recording, "go", "Already begun"},
      {State::Recording, "pause", ""},
      {State::Recording, "resume", "Invalid command state"},
      {State::Recording, "Pause", "Invalid command state"},
      {State::Paused, "go", "Already begun"},
      {State::Paused, "pause", "Invalid command state"},
      {State::Paused, "resume", ""},
      {State::Paused, "GO", "Invalid command state"},
  };
  for (const auto& c : cases) {
    EncoderRig rig;
    reach(rig, c.from);
    // Stream time is asked for only once the take has begun, with 0 standing in before that.
    // Probing it at a fixed host time would show a changed epoch or removed span.
    const auto timeline = [&] {
      const TakeTimeline& t = rig.encoder->timeline;
      return std::make_tuple(t.begun(), t.pausedAt(), t.begun() ? t.streamTime(5'000'000) : 0);
    };
    const auto before = timeline();
    EXPECT_EQ(raisedMessage([&] { applyControl(*rig.encoder, c.word, 1'100'000); }), c.refusal)
        << c.word << " from state " << static_cast<int>(c.from);
    if (!c.refusal.empty()) {  // a refusal changes nothing
      EXPECT_EQ(timeline(), before);
    }
  }
}

TEST(TakeControl, ResumeStampedBeforeThePausePointRemovesNoTime) {
  EncoderRig rig;
  reach(rig, State::Recording);
  applyControl(*rig.encoder, "pause", 1'500'000);
  // Read while the take is still paused: this is the stream time at which the resumed keyframe
  // must start.
  const std::int64_t cut = *rig.encoder->timeline.pausedAt() - 1'000'000;
  applyControl(*rig.encoder, "resume", 1'200'000);
  // Subtracting the stamps would give a span of -300,000 µs and push stream time at 1,500,000 up
  // to 800,000. The span counts as zero instead, which leaves 500,000.
  EXPECT_EQ(rig.encoder->timeline.streamTime(1'500'000), 500'000);  // nothing cut out
  EXPECT_EQ(rig.session().submissions.back().ptsUs, cut);
}

// The stamp lies 600,000 µs before the epoch, which would be a negative stream time. The cut is
// held at 0, so the pause point equals the epoch, and this prints no late-command message.
TEST(TakeControl, PauseStampedBeforeGoCutsAtZero) {
  EncoderRig rig;
  reach(rig, State::Recording);
  applyControl(*rig.encoder, "pause", 400'000);
  EXPECT_EQ(rig.encoder->timeline.pausedAt(), 1'000'000);
  EXPECT_EQ(rig.io.err(), "");
}

// The fraction is dropped, so the timer runs very slightly fast: 30 periods of 33,333,333 ns end
// 10 ns short of a second.
TEST(TakeControl, TimerPeriodIsIntegerDivision) {
  EXPECT_EQ(framePeriodNs(30), 33'333'333);
  EXPECT_EQ(framePeriodNs(60), 16'666'666);
  EXPECT_EQ(framePeriodNs(1), 1'000'000'000);
}

// The first tick comes 2 s after the stamp of "go", yet its frame is placed at 0 so that the video
// has no gap at its start. The second gets its real time, 3,033,333 - 1,000,000 = 2,033,333.
TEST(TakeControl, FirstFrameIsZeroEvenWhenGoLiesInThePast) {
  EncoderRig rig;
  makeReady(rig);
  rig.io.clockUs = 3'000'000;
  applyControl(*rig.encoder, "go", 1'000'000);
  rig.tickAt(3'000'000);
  rig.tickAt(3'033'333);
  ASSERT_EQ(rig.session().submissions.size(), 2u);
  EXPECT_EQ(rig.session().submissions[0].ptsUs, 0);
  EXPECT_TRUE(rig.session().submissions[0].forceKeyFrame);
  EXPECT_EQ(rig.session().submissions[1].ptsUs, 2'033'333);
  EXPECT_FALSE(rig.session().submissions[1].forceKeyFrame);
}

}  // namespace
}  // namespace tovek
