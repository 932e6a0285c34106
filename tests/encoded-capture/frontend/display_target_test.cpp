#include "frontend/display_target.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/driver_rig.hpp"

namespace tovek {
namespace {

using testing::raisedMessage;

// Display 1, 30 frames a second and a fixed bitrate; the tests vary the size and the source
// rectangle, and set other fields on the returned value.
DisplayRequest request(std::int64_t width, std::int64_t height, std::optional<Rect> source = std::nullopt) {
  return {.displayID = 1, .output = {.width = width, .height = height, .fps = 30, .bitrate = 1000000},
          .sourceRect = source, .allowUnmatchedParent = false};
}

// The checks allow for sizes being rounded to even numbers. For a 200 by 200 source, 200x198
// passes and 200x196 is an aspect error; 202x202 passes and 204x204 is upscaling. Without a source
// rectangle there is no such room upwards: 1922x1082 on a 1920x1080 display is refused.
TEST(DisplayTarget, DimensionRules) {
  const std::string display = "Dimensions must preserve display aspect and cannot upscale";
  const std::string inside = "Source rect must lie inside the display";
  const std::string aspect = "Dimensions must preserve source aspect";
  const std::string upscale = "Dimensions cannot upscale the source";
  const Rect square{0, 0, 200, 200};
  const struct {
    DisplayRequest request;
    double width, height;
    // Empty means the size is accepted, since raisedMessage gives an empty text when nothing was
    // thrown.
    std::string refusal;
  } cases[] = {
      {request(1920, 1080), 1920, 1080, ""},
      {request(1922, 1082), 1920, 1080, display},
      {request(1920, 1082), 1920, 1080, display},
      {request(1280, 800), 2880, 1800, ""},
      {request(1280, 720), 2880, 1800, display},
      {request(3200, 2000), 2880, 1800, display},
      {request(200, 198, square), 2880, 1800, ""},
      {request(200, 196, square), 2880, 1800, aspect},
      {request(202, 202, square), 2880, 1800, ""},
      {request(204, 204, square), 2880, 1800, upscale},
      {request(200, 200, Rect{2680, 0, 200, 200}), 2880, 1800, ""},
      {request(200, 200, Rect{2681, 0, 200, 200}), 2880, 1800, inside},
      {request(200, 200, Rect{0, 1601, 200, 200}), 2880, 1800, inside},
      {request(100, 200, Rect{0, 0, 100, 200}), 2880, 1800, ""},  // taller than wide
      {request(104, 200, Rect{0, 0, 100, 200}), 2880, 1800, aspect},
  };
  // The rectangle rows stand on the edge of a 2880x1800 display: 2680 + 200 is 2880 and fits, 2681
  // + 200 is one point too far, and so is 1601 + 200 against 1800.
  for (const auto& c : cases) {
    EXPECT_EQ(raisedMessage([&] { checkDisplayDimensions(c.request, c.width, c.height); }), c.refusal)
        << c.request.output.width << "x" << c.request.output.height;
  }
}

// The display set-up on scripted services, up to and through a take.
struct DisplayRig {
  DisplayRig() {
    capture.content.displays = {{.displayID = 1, .frame = {0, 0, 1920, 1080}},
                                {.displayID = 2, .frame = {1920, 0, 1280, 1024}}};
    // Two entries share the parent's process number, to show that both are left out of the
    // picture. They come last, so a test can drop them with resize(1) and keep process 77.
    capture.content.applications = {{.processID = 77}, {.processID = kParent}, {.processID = kParent}};
  }
  // The steps are the input: each is called for the next line and can act on the rig before it
  // returns one. With no steps the input ends at once. The scripted lines live as long as this
  // call, so nothing may use them after it returns.
  std::string run(const DisplayRequest& display, std::deque<testing::ScriptedLines::Step> steps = {}) {
    testing::ScriptedLines lines(std::move(steps));
    CaptureServices services{.process = io.process(),
                             .capture = capture,
                             .compression = compression,
                             .timers = timers,
                             .input = lines,
                             .makeQueue = [] { return std::make_unique<InlineQueue>(); },
                             .parentProcessID = [] { return kParent; }};
    // Turns a CaptureError into its message. A StreamError passes through, which is why some tests
    // expect run itself to throw.
    return raisedMessage([&] { runDisplay(display, services); });
  }
  // Used both for the listed applications and for the services' parent number; the two must agree
  // or the parent would not be found.
  static constexpr std::int32_t kParent = 4321;
  testing::CapturedProcess io;
  ScriptedCapturePlatform capture;
  ScriptedCompression compression;
  ManualTimerFactory timers;
};

TEST(DisplayTarget, SetUpRefusals) {
  const struct {
    const char* name;
    // Spoils one thing in an otherwise valid set-up, so the refusal can be traced to that change.
    std::function<void(DisplayRig&, DisplayRequest&)> script;
    std::string refusal;
  } cases[] = {
      {"no permission", [](auto& rig, auto&) { rig.capture.permitted = false; },
       "Screen Recording permission unavailable; no permission requested"},
      {"display 0", [](auto&, auto& r) { r.displayID = 0; }, "Display unavailable"},
      {"display 3", [](auto&, auto& r) { r.displayID = 3; }, "Display unavailable"},
      {"parent not running", [](auto& rig, auto&) { rig.capture.content.applications.resize(1); },
       "Cannot identify recording application for exclusion"},
      {"too large for display 2", [](auto&, auto& r) { r.displayID = 2; }, "Dimensions must preserve display aspect and cannot upscale"},
      {"encoder refused", [](auto& rig, auto&) { rig.compression.createFailure = -12903; }, "Native status -12903"},
  };
  for (const auto& c : cases) {
    // A new rig for each case, as a script's changes would otherwise carry over to the next.
    DisplayRig rig;
    DisplayRequest display = request(1920, 1080);
    c.script(rig, display);
    EXPECT_EQ(rig.run(display), c.refusal) << c.name;
    EXPECT_EQ(rig.io.out(), "") << c.name;
    // Holds for the refused encoder too, so the encoder has to be created before the stream is
    // configured.
    EXPECT_FALSE(rig.capture.configuration) << c.name;  // no stream was made
  }
  DisplayRig failing;
  failing.capture.contentError = StreamError(StreamFault::connectionInterrupted, "no server");
  EXPECT_THROW(failing.run(request(1920, 1080)), StreamError);
  DisplayRig refusing;
  // The stream does not exist until the set-up makes it, so its failure is planted through a hook
  // that runs on the new stream.
  refusing.capture.onStream = [](ScriptedStream& s) { s.addOutputError = StreamError(StreamFault::attemptToStart, "no"); };
  EXPECT_THROW(refusing.run(request(1920, 1080)), StreamError);
}

TEST(DisplayTarget, LeavesTheParentOutAndRunsTheTake) {
  DisplayRig rig;
  rig.io.clockUs = 9'000'000;
  // Looks up the stream when called, not when defined, because the set-up has not made it yet at
  // this point.
  auto deliver = [&] { rig.capture.stream->deliver(completeSample()); };
  auto line = [&](std::string text) { return [text] { return std::optional<std::string>(text); }; };
  // The first step delivers a picture before it answers with go, so a sample is already there when
  // the take starts. The second sets the clock to the go stamp, fires the timer started last, and
  // then sends stop.
  const auto error = rig.run(request(1280, 720), {
      [&, deliver] { deliver(); return std::optional<std::string>("go 9000000"); },
      [&] {
        rig.io.clockUs = 9'000'000;
        rig.timers.started.back()->fire();
        return std::optional<std::string>("stop 9010000");
      },
      line("never read")});
  EXPECT_EQ(error, "");
  // The content is asked for once, with the flag true; the window set-up passes false.
  EXPECT_EQ(rig.capture.contentQueries, std::vector<bool>{true});
  ASSERT_TRUE(rig.capture.filter);
  EXPECT_EQ(rig.capture.filter->display->displayID, 1u);
  EXPECT_EQ(rig.capture.filter->excludedApplications.size(), 2u);  // both entries of the parent
  const StreamConfiguration& configuration = *rig.capture.configuration;
  EXPECT_FALSE(configuration.sourceRect);
  EXPECT_EQ(configuration.width, 1280);
  EXPECT_EQ(configuration.height, 720);
  EXPECT_EQ(configuration.fps, 30);
  EXPECT_EQ(configuration.queueDepth, 3);
  EXPECT_EQ(rig.capture.streamCalls->starts, 1);
  EXPECT_EQ(rig.capture.streamCalls->stops, 1);
  const auto frames = rig.io.frames();
  ASSERT_EQ(frames.size(), 4u);
  // The end is counted from go: 9010000 - 9000000 is 10000 microseconds.
  EXPECT_EQ(frames[3].header, (nlohmann::json{{"kind", "end"}, {"endUs", 10'000}}));
}

TEST(DisplayTarget, AllowanceWithoutTheParentExcludesNothing) {
  DisplayRig rig;
  // Keeps process 77 alone, so the parent is missing from the list. Without the allowance set
  // below, this is the case refused with "Cannot identify recording application for exclusion".
  rig.capture.content.applications.resize(1);
  DisplayRequest display = request(1920, 1080);
  display.allowUnmatchedParent = true;
  EXPECT_EQ(rig.run(display), "");  // end of input at once: a cancelled take
  EXPECT_TRUE(rig.capture.filter->excludedApplications.empty());
  EXPECT_EQ(rig.io.out(), "");
}

}  // namespace
}  // namespace tovek
