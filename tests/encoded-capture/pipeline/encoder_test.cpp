/*
 * Builds encoders over a scripted compression session and checks the settings they ask for, the
 * switch for diagnostics and how failures surface. A session that cannot open raises an error out
 * of the constructor, while a bad packet later ends the process with status 1 and a line on
 * standard error.
 */
#include "pipeline/encoder.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;

TEST(Encoder, OpensItsSessionForTheOutputAndSaysNothing) {
  EncoderRig rig({.output = {.width = 1280, .height = 720, .fps = 30, .bitrate = 750000}, .windowMode = true});
  ASSERT_TRUE(rig.compression.settings);
  const CompressionSettings& asked = *rig.compression.settings;
  EXPECT_EQ(asked.width, 1280);
  EXPECT_EQ(asked.height, 720);
  EXPECT_EQ(asked.bitRateCeiling, 750000);
  EXPECT_EQ(asked.expectedFrameRate, 30);
  // At 30 fps, 60 frames are two seconds between keyframes at most.
  EXPECT_EQ(asked.maxKeyFrameInterval, 60);
  EXPECT_EQ(rig.io.out(), "");
  EXPECT_EQ(rig.io.err(), "");
}

TEST(Encoder, DiagnosticsSwitchIsExactlyOne) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"1", true}, {nullptr, false}, {"", false}, {"true", false},
               {"01", false}, {"1 ", false}, {"0", false}};
  for (const auto& c : cases) {
    // Null removes the variable, a different case from setting it to an empty string.
    if (c.value) {
      ::setenv("TOVEK_ENCODED_CAPTURE_LOG", c.value, 1);
    } else {
      ::unsetenv("TOVEK_ENCODED_CAPTURE_LOG");
    }
    EXPECT_EQ(diagnosticsRequested(), c.on) << (c.value ? c.value : "unset");
    // A new rig for each case, built after the variable has changed, so its encoder meets this
    // case's value.
    EXPECT_EQ(EncoderRig().encoder->diagnostics, c.on);
  }
  ::unsetenv("TOVEK_ENCODED_CAPTURE_LOG");
}

TEST(Encoder, ASessionThatCannotOpenIsRaised) {
  ScriptedCompression compression;
  compression.createFailure = -12903;
  testing::CapturedProcess io;
  ManualTimerFactory timers;
  const std::string message = testing::raisedMessage([&] {
    Encoder encoder(testing::smallSettings(),
                    EncoderServices{io.process(), compression, timers, std::make_unique<ManualQueue>()});
  });
  EXPECT_EQ(message, "Native status -12903");
}

TEST(Encoder, APacketThatCannotBeAssembledIsFatal) {
  EncoderRig rig;
  rig.begin(0);
  try {
    rig.session().deliver(EncodedSample{{}, 0, true});
    // Reached only if deliver returns: the exit arrives as an exception, which lets the test check
    // its status.
    ADD_FAILURE();
  } catch (const testing::ProcessExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_EQ(rig.io.err(), "encoded-capture: CaptureError(message: \"Oversize AVC packet\")\n");
}

}  // namespace
}  // namespace tovek
