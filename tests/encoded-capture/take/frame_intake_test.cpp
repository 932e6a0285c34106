#include "take/frame_intake.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "take/take_control.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;

nlohmann::json screenRect(double x, double y, double w, double h) {
  return {{kFrameInfoScreenRect, rectDictionary({x, y, w, h})}};
}

TEST(FrameIntake, FirstCompletePictureSendsReadyOnce) {
  EncoderRig rig;
  rig.io.clockUs = 777;
  takeSample(*rig.encoder, idleSample());
  EXPECT_FALSE(rig.encoder->ready);
  EXPECT_EQ(rig.encoder->image, nullptr);
  const auto first = completeSample();
  takeSample(*rig.encoder, first);
  takeSample(*rig.encoder, completeSample());
  EXPECT_TRUE(rig.encoder->ready);
  EXPECT_EQ(rig.encoder->lastFrameUs, 777);
  EXPECT_EQ(rig.kinds(), std::vector<std::string>{"ready"});
  EXPECT_EQ(rig.io.frames()[0].header, (nlohmann::json{{"kind", "ready"}, {"version", 1}}));
  EXPECT_NE(rig.encoder->image, first.image);  // the latest picture is kept
}

TEST(FrameIntake, SamplesThatAreIgnored) {
  CaptureSample invalid = completeSample();
  invalid.valid = false;
  CaptureSample audio = completeSample();
  audio.outputType = 1;
  CaptureSample noAttachments = completeSample();
  noAttachments.attachments.reset();
  CaptureSample notAnArray = completeSample();
  notAnArray.attachments = nlohmann::json::object({{kFrameInfoStatus, 0}});
  CaptureSample notDictionaries = completeSample();
  notDictionaries.attachments = nlohmann::json::array({1});
  CaptureSample emptyArray = completeSample();
  emptyArray.attachments = nlohmann::json::array();
  CaptureSample noImage = completeSample();
  noImage.image = nullptr;
  const struct {
    const char* name;
    CaptureSample sample;
  } cases[] = {
      {"invalid", invalid},
      {"audio", audio},
      {"no attachments", noAttachments},
      {"attachments not an array", notAnArray},
      {"attachments not dictionaries", notDictionaries},
      {"empty attachments", emptyArray},
      {"no status", sampleWith(nlohmann::json::object(), std::make_shared<PixelBuffer>(2, 2))},
      {"status not an integer", sampleWith({{kFrameInfoStatus, "0"}}, std::make_shared<PixelBuffer>(2, 2))},
      {"status 2", sampleWith({{kFrameInfoStatus, 2}}, std::make_shared<PixelBuffer>(2, 2))},
      {"no image", noImage},
  };
  for (const bool windowMode : {false, true}) {
    for (const auto& c : cases) {
      EncoderRig rig(testing::smallSettings(windowMode));
      takeSample(*rig.encoder, c.sample);
      EXPECT_FALSE(rig.encoder->ready) << c.name;
      EXPECT_EQ(rig.io.out(), "") << c.name;
    }
  }
  // Once the take has ended nothing is taken in.
  EncoderRig rig;
  rig.encoder->accepting = false;
  takeSample(*rig.encoder, completeSample());
  EXPECT_EQ(rig.io.out(), "");
}

TEST(FrameIntake, IdleSamplesInADisplayCaptureChangeNothing) {
  EncoderRig rig;
  rig.io.clockUs = 10;
  takeSample(*rig.encoder, completeSample());
  const auto image = rig.encoder->image;
  rig.io.clockUs = 20;
  takeSample(*rig.encoder, idleSample());
  EXPECT_EQ(rig.encoder->image, image);
  EXPECT_EQ(rig.encoder->lastFrameUs, 10);
}

TEST(FrameIntake, WindowCapturesReportGeometry) {
  EncoderRig rig(testing::smallSettings(true));
  takeSample(*rig.encoder, idleSample(screenRect(0, 0, 64, 48)));  // before "ready": nothing
  rig.io.clockUs = 10;
  takeSample(*rig.encoder, completeSample(screenRect(0, 0, 64, 48)));
  const auto image = rig.encoder->image;
  rig.io.clockUs = 20;
  takeSample(*rig.encoder, idleSample(screenRect(5, 0, 64, 48)));
  takeSample(*rig.encoder, sampleWith(screenRect(9, 9, 64, 48)));  // no status: ignored
  EXPECT_EQ(rig.kinds(), (std::vector<std::string>{"ready", "geometry", "geometry"}));
  EXPECT_EQ(rig.encoder->image, image);
  EXPECT_EQ(rig.encoder->lastFrameUs, 10);
  EXPECT_EQ(rig.io.frames()[2].header["frame"]["x"], 5.0);
}

TEST(FrameIntake, DiagnosticLinesForEachSample) {
  ::setenv("TOVEK_ENCODED_CAPTURE_LOG", "1", 1);
  EncoderRig rig;
  ::unsetenv("TOVEK_ENCODED_CAPTURE_LOG");
  takeSample(*rig.encoder, sampleWith({{"zeta", 1}, {kFrameInfoScaleFactor, 1.0}}));
  takeSample(*rig.encoder, completeSample());
  CaptureSample empty = completeSample();
  empty.attachments = nlohmann::json::array();
  takeSample(*rig.encoder, empty);
  EXPECT_EQ(rig.io.errLines(),
            (std::vector<std::string>{
                "encoded-capture: sample status=nil keys=[\"SCStreamFrameInfoScaleFactor\", \"zeta\"]",
                "encoded-capture: sample status=0 keys=[\"SCStreamFrameInfoStatus\"]",
                "encoded-capture: sample status=nil keys=[]"}));
}

TEST(FrameIntake, TicksOnlyEncodeDuringATake) {
  EncoderRig rig;
  takeSample(*rig.encoder, completeSample());
  tick(*rig.encoder);  // before "go"
  applyControl(*rig.encoder, "go", 0);
  rig.tickAt(0);
  applyControl(*rig.encoder, "pause", 10);
  rig.tickAt(33'333);  // paused
  rig.encoder->pausedAt.reset();
  rig.encoder->accepting = false;
  rig.tickAt(66'666);  // ended
  EXPECT_EQ(rig.session().submissions.size(), 1u);
}

TEST(FrameIntake, EncoderRefusalsAreFatal) {
  for (const bool atCompletion : {false, true}) {
    EncoderRig rig;
    takeSample(*rig.encoder, completeSample());
    applyControl(*rig.encoder, "go", 0);
    (atCompletion ? rig.session().completeStatus : rig.session().encodeStatus) = -12902;
    try {
      rig.tickAt(0);
      ADD_FAILURE();
    } catch (const testing::ProcessExit& exit) {
      EXPECT_EQ(exit.status, 1);
    }
    EXPECT_EQ(rig.io.err(), "encoded-capture: CaptureError(message: \"Native status -12902\")\n");
    // The keyframe is still owed when the submission itself failed.
    EXPECT_EQ(rig.encoder->forceKeyframe, !atCompletion);
  }
}

}  // namespace
}  // namespace tovek
