/*
 * Feeds window rectangles to the encoder's geometry reporter and reads back the frames and
 * diagnostic lines it writes. Each report gives the window's place on screen, rounded to
 * thousandths, and the area its picture fills once scaled to fit the output. The reporter
 * remembers the last numbers it sent, so the order of reports within a test matters, and tests
 * that need a clean state build a new rig.
 */
#include "pipeline/geometry.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;

EncoderSettings output(std::int64_t width, std::int64_t height) {
  return {.output = {.width = width, .height = height, .fps = 30, .bitrate = 1000000}, .windowMode = true};
}

FrameInfo info(double x, double y, double w, double h) { return {.screenRect = {x, y, w, h}}; }

void report(EncoderRig& rig, const FrameInfo& frameInfo) {
  rig.encoder->geometry.update(frameInfo, rig.io.clockUs);
}

// The smaller of the two ratios wins: 1280/800 is 1.6 and 720/600 is 1.2, so the content is 960 by
// 720. It sits at the origin and is not centred in the spare width.
TEST(Geometry, WindowScaledToFitTheOutput) {
  EncoderRig rig(output(1280, 720));
  rig.io.clockUs = 123;
  report(rig, info(100, 50, 800, 600));
  const auto frames = rig.io.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].header, (nlohmann::json{{"kind", "geometry"}, {"atUs", 123},
                                             {"frame", {{"x", 100}, {"y", 50}, {"width", 800}, {"height", 600}}},
                                             {"content", {{"x", 0}, {"y", 0}, {"width", 960}, {"height", 720}}}}));
  EXPECT_EQ(rig.io.err(), "");
}

TEST(Geometry, SentOnlyWhenARoundedNumberChanges) {
  EncoderRig rig(output(640, 480));
  report(rig, info(10, 10, 640, 480));
  report(rig, info(10, 10, 640, 480));
  report(rig, info(10.0004, 10, 640, 480));  // rounds to the same
  report(rig, info(10.001, 10, 640, 480));
  // Had this empty rectangle replaced the remembered numbers, the last report below would count as
  // a change and a third frame would go out.
  report(rig, info(10.001, 10, 0, 480));     // empty: nothing, state kept
  // Negative zero compares equal to zero, so this height is empty too.
  report(rig, info(10.001, 10, 640, -0.0));
  report(rig, info(10.001, 10, 640, 480));   // the same as the last one sent
  const auto frames = rig.io.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].header["frame"]["x"], 10.001);
}

// 300 by 600 scales by 720/600 = 1.2 to 360 by 720; 640 by 360 has the output's own aspect and
// doubles to fill it.
TEST(Geometry, ContentKeepsTheWindowsAspect) {
  EncoderRig rig(output(1280, 720));
  report(rig, info(0, 0, 300, 600));  // narrower than the output
  const auto content = rig.io.frames()[0].header["content"];
  EXPECT_EQ(content["height"], 720.0);
  EXPECT_EQ(content["width"], 360.0);
  EncoderRig same(output(1280, 720));
  report(same, info(0, 0, 640, 360));
  EXPECT_EQ(same.io.frames()[0].header["content"]["width"], 1280.0);
}

TEST(Geometry, RoundsHalvesAwayFromZero) {
  EncoderRig rig(output(100, 100));
  // These decimals have no exact binary form, so a product may land just beside the half. The
  // expected values therefore repeat the same arithmetic instead of naming a literal.
  report(rig, info(-2.0005, 1.0005, 100, 100));
  const auto frame = rig.io.frames()[0].header["frame"];
  EXPECT_EQ(frame["x"], std::round(-2.0005 * 1000) / 1000);
  EXPECT_EQ(frame["y"], std::round(1.0005 * 1000) / 1000);
}

TEST(Geometry, DiagnosticLine) {
  ::setenv("TOVEK_ENCODED_CAPTURE_LOG", "1", 1);
  // The encoder takes the switch when it is built, so the variable need only be set around this
  // line; the later reports still print.
  EncoderRig rig(output(1280, 720));
  ::unsetenv("TOVEK_ENCODED_CAPTURE_LOG");
  rig.io.clockUs = 42;
  FrameInfo withReported = info(100, 50, 800, 600);
  withReported.contentRect = {0, 0, 960.5, 720};
  withReported.scaleFactor = 2.0;
  report(rig, withReported);
  // One more point of height gives 800 * 720/601 = 958.4026, printed as 958.403. The reported
  // rectangle and scale factor are left at their defaults here.
  report(rig, info(100, 50, 800, 601));
  EXPECT_EQ(rig.io.errLines(),
            (std::vector<std::string>{
                "encoded-capture: geometry at=42 frame=[100.0, 50.0, 800.0, 600.0] content=[0.0, 0.0, 960.0, 720.0] "
                "reportedContentRect=(0.0, 0.0, 960.5, 720.0) scaleFactor=Optional(2.0)",
                "encoded-capture: geometry at=42 frame=[100.0, 50.0, 800.0, 601.0] content=[0.0, 0.0, 958.403, 720.0] "
                "reportedContentRect=(0.0, 0.0, 0.0, 0.0) scaleFactor=Optional(1.0)"}));
}

TEST(Geometry, DiagnosticNumbers) {
  EXPECT_EQ(diagnosticNumber(100), "100.0");
  EXPECT_EQ(diagnosticNumber(0.1), "0.1");
  EXPECT_EQ(diagnosticNumber(-0.0), "-0.0");
  EXPECT_EQ(diagnosticNumber(958.403), "958.403");
  EXPECT_EQ(diagnosticNumber(1e21), "1e+21");
}

}  // namespace
}  // namespace tovek
