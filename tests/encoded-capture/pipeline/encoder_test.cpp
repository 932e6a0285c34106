#include "pipeline/encoder.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "pipeline/capture_error.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;

TEST(Encoder, StartsWithTheInitialTakeState) {
  EncoderRig rig({.width = 1280, .height = 720, .fps = 30, .bitrate = 2000000, .windowMode = true});
  const Encoder& e = *rig.encoder;
  EXPECT_NE(e.session, nullptr);
  EXPECT_EQ(e.image, nullptr);
  EXPECT_EQ(e.timer, nullptr);
  EXPECT_FALSE(e.epoch);
  EXPECT_TRUE(e.pending.empty());
  EXPECT_EQ(e.emittedEnd, 0);
  EXPECT_FALSE(e.resumeTimestamp);
  EXPECT_FALSE(e.configured);
  EXPECT_TRUE(e.accepting);
  EXPECT_FALSE(e.ready);
  EXPECT_FALSE(e.pausedAt);
  EXPECT_EQ(e.removedUs, 0);
  EXPECT_TRUE(e.forceKeyframe);
  EXPECT_EQ(e.fps, 30);
  EXPECT_TRUE(e.windowMode);
  EXPECT_EQ(e.outWidth, 1280);
  EXPECT_EQ(e.outHeight, 720);
  EXPECT_EQ(e.lastFrameUs, 0);
  EXPECT_FALSE(e.lastGeometry);
  EXPECT_FALSE(e.saved);
  EXPECT_EQ(rig.compression.width, 1280);
  EXPECT_EQ(rig.compression.height, 720);
  EXPECT_EQ(rig.io.out(), "");
}

TEST(Encoder, DiagnosticsSwitchIsExactlyOne) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {nullptr, false}, {"", false}, {"true", false},
               {"01", false}, {"1 ", false}, {"0", false}};
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv("TOVEK_ENCODED_CAPTURE_LOG", c.value, 1);
    } else {
      ::unsetenv("TOVEK_ENCODED_CAPTURE_LOG");
    }
    EXPECT_EQ(diagnosticsRequested(), c.on) << (c.value ? c.value : "unset");
    EXPECT_EQ(EncoderRig().encoder->logGeometry, c.on);
  }
  ::unsetenv("TOVEK_ENCODED_CAPTURE_LOG");
}

TEST(CompressionSession, FiveSettingsInOrder) {
  EncoderRig rig({.width = 64, .height = 48, .fps = 30, .bitrate = 750000, .windowMode = false});
  using P = CompressionProperty;
  const std::vector<std::pair<P, PropertyValue>> expected = {
      {P::RealTime, true},
      {P::AllowFrameReordering, false},
      {P::AverageBitRate, std::int64_t{750000}},
      {P::ExpectedFrameRate, std::int64_t{30}},
      {P::MaxKeyFrameInterval, std::int64_t{60}},
  };
  EXPECT_EQ(rig.compression.properties, expected);
}

std::string constructionError(const std::function<void(ScriptedCompression&)>& script,
                              ScriptedCompression& compression) {
  script(compression);
  testing::CapturedProcess io;
  ManualTimerFactory timers;
  try {
    Encoder encoder(testing::smallSettings(),
                    EncoderServices{io.process(), compression, timers, std::make_unique<ManualQueue>()});
  } catch (const CaptureError& error) {
    return error.message;
  }
  return "";
}

TEST(CompressionSession, SetUpFailures) {
  const struct {
    std::function<void(ScriptedCompression&)> script;
    std::string message;
    std::size_t propertiesSet;
  } cases[] = {
      {[](auto& c) { c.createStatus = -12903; }, "Native status -12903", 0},
      {[](auto& c) { c.yieldsSession = false; }, "Missing encoder", 0},
      {[](auto& c) { c.refuseProperty = 0; c.refusal = -1; }, "Native status -1", 0},
      {[](auto& c) { c.refuseProperty = 2; c.refusal = -12900; }, "Native status -12900", 2},
      {[](auto& c) { c.refuseProperty = 4; c.refusal = 5; }, "Native status 5", 4},
  };
  for (const auto& c : cases) {
    ScriptedCompression compression;
    EXPECT_EQ(constructionError(c.script, compression), c.message);
    // The refused property and every later one were never set.
    EXPECT_EQ(compression.properties.size(), c.propertiesSet);
  }
}

TEST(CompressionSession, PrepareFailureIsRaised) {
  // Preparing is the last step; the scripted session fails it on request.
  struct PrepareRefusing : CompressionPlatform {
    ScriptedCompression inner;
    std::int32_t createSession(std::int32_t w, std::int32_t h, CompressionOutput output,
                               std::unique_ptr<CompressionSession>& session) override {
      const auto status = inner.createSession(w, h, std::move(output), session);
      inner.session->prepareStatus = -12345;
      return status;
    }
  } compression;
  testing::CapturedProcess io;
  ManualTimerFactory timers;
  try {
    Encoder encoder(testing::smallSettings(),
                    EncoderServices{io.process(), compression, timers, std::make_unique<ManualQueue>()});
    ADD_FAILURE();
  } catch (const CaptureError& error) {
    EXPECT_EQ(error.message, "Native status -12345");
  }
}

TEST(CompressionSession, OutputCallback) {
  EncoderRig rig;
  rig.begin(1000);
  // Status 0 without a sample changes nothing and sends nothing.
  rig.session().deliver(0, nullptr);
  EXPECT_EQ(rig.io.out(), "");
  EXPECT_FALSE(rig.encoder->configured);
  // A failed frame is a fatal report.
  try {
    rig.session().deliver(-12911, nullptr);
    ADD_FAILURE();
  } catch (const testing::ProcessExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(rig.io.err(), "encoded-capture: CaptureError(message: \"Native status -12911\")\n");
}

TEST(CompressionSession, PacketThatCannotBeAssembledIsFatal) {
  EncoderRig rig;
  rig.begin(0);
  EncodedSample sample = sampleFor(0, true);
  sample.format = nullptr;
  try {
    rig.session().deliver(0, &sample);
    ADD_FAILURE();
  } catch (const testing::ProcessExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(rig.io.err(), "encoded-capture: CaptureError(message: \"Missing encoded format\")\n");
  EXPECT_EQ(rig.io.out(), "");
}

}  // namespace
}  // namespace tovek
