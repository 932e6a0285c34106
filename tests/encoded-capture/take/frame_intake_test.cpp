#include "take/frame_intake.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "take/take_control.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;

FrameInfo at(double x, double y, double w, double h) { return {.screenRect = {x, y, w, h}}; }

// The picture the next tick encodes.
const PixelBuffer* encodedNext(EncoderRig& rig, std::int64_t nowUs) {
  rig.tickAt(nowUs);
  return rig.session().submissions.back().image;
}

TEST(FrameIntake, FirstCompletePictureSendsReadyOnceAndTheLatestIsEncoded) {
  EncoderRig rig;
  rig.io.clockUs = 777;
  takeSample(*rig.encoder, idleSample());
  EXPECT_EQ(rig.io.out(), "");
  const auto first = completeSample();
  const auto second = completeSample();
  takeSample(*rig.encoder, first);
  takeSample(*rig.encoder, second);
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"ready"});
  EXPECT_EQ(rig.io.frames()[0].header, (nlohmann::json{{"kind", "ready"}, {"version", 1}}));
  EXPECT_EQ(rig.encoder->picture.lastFrameUs(), 777);
  applyControl(*rig.encoder, "go", 777);
  EXPECT_EQ(encodedNext(rig, 777), second.image.get());
}

// Ticks tell the encoder which of them bring a new picture: the first
// after a complete sample, not those after idle samples or none.
TEST(FrameIntake, TicksSayWhetherThePictureChanged) {
  EncoderRig rig;
  takeSample(*rig.encoder, completeSample());
  applyControl(*rig.encoder, "go", 0);
  rig.tickAt(0);
  rig.tickAt(33'333);
  takeSample(*rig.encoder, idleSample());
  rig.tickAt(66'666);
  takeSample(*rig.encoder, completeSample());
  takeSample(*rig.encoder, completeSample());
  rig.tickAt(100'000);
  rig.tickAt(133'333);
  std::vector<PictureChange> changes;
  for (const auto& submission : rig.session().submissions) changes.push_back(submission.change);
  using enum PictureChange;
  EXPECT_EQ(changes, (std::vector<PictureChange>{changed, unchanged, unchanged, changed, unchanged}));
}

// Encodes that take most of the interval make the tick ask the encoder for
// less effort; the take goes on at the same rate.
TEST(FrameIntake, SlowEncodesAskForLessEffort) {
  EncoderRig rig;
  takeSample(*rig.encoder, completeSample());
  applyControl(*rig.encoder, "go", 0);
  rig.session().onComplete = [&rig](ScriptedSession& session, const ScriptedSession::Submission& submission) {
    rig.io.clockUs += 30'000;
    session.deliver(submission.ptsUs, submission.forceKeyFrame);
  };
  for (int i = 0; i < 40; ++i) {
    takeSample(*rig.encoder, completeSample());
    rig.tickAt(i * 33'333);
  }
  EXPECT_EQ(rig.session().submissions.size(), 40u);
  ASSERT_FALSE(rig.session().effortSteps.empty());
  EXPECT_EQ(rig.session().effortSteps.front(), -1);
  EXPECT_EQ(rig.session().effort, -static_cast<int>(rig.session().effortSteps.size()));
}

// A tick that comes whole intervals late (the machine was busy) first fills
// the intervals it missed with repeats of the frame before, stamped on their
// own instants; the new picture follows at the tick's own time. The timer's
// count and the time since the last frame must both say an interval passed.
TEST(FrameIntake, LateTicksRepeatTheFrameBeforeForTheIntervalsMissed) {
  EncoderRig rig;
  takeSample(*rig.encoder, completeSample());
  applyControl(*rig.encoder, "go", 0);
  rig.tickAt(0);
  rig.tickAt(33'333);
  rig.tickAt(80'000, 1);  // late, but by less than half an interval more
  takeSample(*rig.encoder, completeSample());
  rig.tickAt(200'000, 3);  // three intervals missed
  std::vector<std::pair<std::int64_t, PictureChange>> sent;
  for (const auto& submission : rig.session().submissions) sent.emplace_back(submission.ptsUs, submission.change);
  using enum PictureChange;
  EXPECT_EQ(sent, (std::vector<std::pair<std::int64_t, PictureChange>>{{0, changed},
                                                                       {33'333, unchanged},
                                                                       {80'000, unchanged},
                                                                       {113'333, unchanged},
                                                                       {146'666, unchanged},
                                                                       {179'999, unchanged},
                                                                       {200'000, changed}}));
}

// A tick that waited on the queue behind a slow encode is stamped when it was
// due, not when it ran, so the stamps keep to the frame grid; a due time that
// is not after the last frame's (a frame stamped since) gives way to now.
TEST(FrameIntake, TicksThatWaitedKeepTheTimeTheyWereDue) {
  EncoderRig rig;
  takeSample(*rig.encoder, completeSample());
  applyControl(*rig.encoder, "go", 0);
  const auto fire = [&rig](std::int64_t runUs, std::int64_t missed, std::int64_t dueUs) {
    rig.io.clockUs = runUs;
    rig.timers.started.back()->fire(missed, dueUs);
  };
  fire(0, 0, 0);
  fire(45'000, 0, 33'333);    // ran 12 ms late
  fire(140'000, 2, 133'333);  // two instants passed over behind a slow encode
  fire(150'000, 0, 120'000);  // due before the last frame
  fire(170'000, 0, 180'000);  // a due time still to come is not believed
  std::vector<std::int64_t> stamps;
  for (const auto& submission : rig.session().submissions) stamps.push_back(submission.ptsUs);
  EXPECT_EQ(stamps, (std::vector<std::int64_t>{0, 33'333, 66'666, 99'999, 133'333, 150'000, 170'000}));
}

TEST(FrameIntake, NothingIsTakenInOnceTheTakeEnded) {
  for (const bool windowMode : {false, true}) {
    EncoderRig rig(testing::smallSettings(windowMode));
    rig.encoder->accepting = false;
    takeSample(*rig.encoder, completeSample(at(0, 0, 64, 48)));
    EXPECT_EQ(rig.io.out(), "");
    EXPECT_FALSE(rig.encoder->picture.ready());
  }
}

TEST(FrameIntake, IdleSamplesInADisplayCaptureChangeNothing) {
  EncoderRig rig;
  rig.io.clockUs = 10;
  const auto sample = completeSample();
  takeSample(*rig.encoder, sample);
  rig.io.clockUs = 20;
  takeSample(*rig.encoder, idleSample(at(5, 0, 64, 48)));
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"ready"});
  EXPECT_EQ(rig.encoder->picture.lastFrameUs(), 10);
  applyControl(*rig.encoder, "go", 20);
  EXPECT_EQ(encodedNext(rig, 20), sample.image.get());
}

TEST(FrameIntake, WindowCapturesReportGeometry) {
  EncoderRig rig(testing::smallSettings(true));
  takeSample(*rig.encoder, idleSample(at(0, 0, 64, 48)));  // before "ready": nothing
  rig.io.clockUs = 10;
  const auto sample = completeSample(at(0, 0, 64, 48));
  takeSample(*rig.encoder, sample);
  rig.io.clockUs = 20;
  takeSample(*rig.encoder, idleSample(at(5, 0, 64, 48)));
  EXPECT_EQ(rig.kinds(), (std::vector<std::string>{"ready", "geometry", "geometry"}));
  EXPECT_EQ(rig.encoder->picture.lastFrameUs(), 10);
  EXPECT_EQ(rig.io.frames()[2].header["frame"]["x"], 5.0);
  applyControl(*rig.encoder, "go", 20);
  EXPECT_EQ(encodedNext(rig, 20), sample.image.get());
}

TEST(FrameIntake, DiagnosticLinesForEachSample) {
  ::setenv("TOVEK_ENCODED_CAPTURE_LOG", "1", 1);
  EncoderRig rig;
  ::unsetenv("TOVEK_ENCODED_CAPTURE_LOG");
  takeSample(*rig.encoder, completeSample());
  takeSample(*rig.encoder, idleSample());
  const std::string keys =
      " keys=[\"SCStreamFrameInfoContentRect\", \"SCStreamFrameInfoScaleFactor\", "
      "\"SCStreamFrameInfoScreenRect\", \"SCStreamFrameInfoStatus\"]";
  EXPECT_EQ(rig.io.errLines(), (std::vector<std::string>{"encoded-capture: sample status=0" + keys,
                                                         "encoded-capture: sample status=1" + keys}));
}

TEST(FrameIntake, TicksOnlyEncodeDuringATake) {
  EncoderRig rig;
  takeSample(*rig.encoder, completeSample());
  tick(*rig.encoder);  // before "go"
  applyControl(*rig.encoder, "go", 0);
  rig.tickAt(0);
  applyControl(*rig.encoder, "pause", 10);
  rig.tickAt(33'333);  // paused
  applyControl(*rig.encoder, "resume", 40'000);  // the resume's own frame
  rig.encoder->accepting = false;
  rig.tickAt(66'666);  // ended
  EXPECT_EQ(rig.session().submissions.size(), 2u);
}

TEST(FrameIntake, EncoderRefusalsAreFatal) {
  for (const bool atCompletion : {false, true}) {
    EncoderRig rig;
    takeSample(*rig.encoder, completeSample());
    applyControl(*rig.encoder, "go", 0);
    (atCompletion ? rig.session().completeFailure : rig.session().encodeFailure) = -12902;
    try {
      rig.tickAt(0);
      ADD_FAILURE();
    } catch (const testing::ProcessExit& exit) {
      EXPECT_EQ(exit.status, 1);
    }
    EXPECT_EQ(rig.io.err(), "encoded-capture: CaptureError(message: \"Native status -12902\")\n");
    // The keyframe is still owed when the submission itself failed.
    EXPECT_EQ(rig.encoder->timeline.keyframeDue(), !atCompletion);
  }
}

}  // namespace
}  // namespace tovek
