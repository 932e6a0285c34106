/*
 * Tests the set-up of a single window capture with scripted services: the permission check, the
 * search for the window, then the stream and encoder settings. WindowRig passes runWindow the raw
 * argument list that follows --window, and returns the refusal text or an empty one. Waiting is
 * recorded instead of slept, so the search for the self-test window can be counted in no time.
 */
#include "frontend/window_target.hpp"

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/driver_rig.hpp"

namespace tovek {
namespace {

using testing::raisedMessage;

// The window set-up on scripted services; the take ends at once (no input).
struct WindowRig {
  WindowRig() {
    capture.content.windows = {{.windowID = 7, .processID = 10, .frame = {0, 0, 300, 200}}};
  }
  std::string run(const std::vector<std::string>& list) {
    // No lines at all, so an accepted window leads to a take that ends as soon as input is read.
    testing::ScriptedLines lines({});
    CaptureServices services{.process = io.process(),
                             .capture = capture,
                             .compression = compression,
                             .timers = timers,
                             .input = lines,
                             .makeQueue = [] { return std::make_unique<InlineQueue>(); },
                             .parentProcessID = [] { return 1; },
                             .wait = [this](std::chrono::milliseconds span) { waited.push_back(span.count()); }};
    return raisedMessage([&] { runWindow(list, services); });
  }
  testing::CapturedProcess io;
  ScriptedCapturePlatform capture;
  ScriptedCompression compression;
  ManualTimerFactory timers;
  std::vector<std::int64_t> waited;
};

// The 300x200 window is smaller than 640x360 and has another shape, yet the request is accepted as
// it stands; the display set-up would refuse both.
TEST(WindowTarget, CapturesTheWindowAloneScaledToFit) {
  WindowRig rig;
  EXPECT_EQ(rig.run({"7", "640", "360", "25", "1000000"}), "");
  EXPECT_EQ(rig.capture.contentQueries, std::vector<bool>{false});
  ASSERT_TRUE(rig.capture.filter && rig.capture.filter->window);
  EXPECT_EQ(rig.capture.filter->window->windowID, 7u);
  const auto& configuration = *rig.capture.configuration;
  EXPECT_FALSE(configuration.sourceRect);
  EXPECT_EQ(configuration.width, 640);
  EXPECT_EQ(configuration.height, 360);
  EXPECT_EQ(configuration.queueDepth, 3);
  EXPECT_EQ(configuration.fps, 25);
  EXPECT_EQ(rig.compression.settings->width, 640);
  EXPECT_EQ(rig.capture.testWindowsMade, 0);
}

TEST(WindowTarget, AMissingWindowIsUnavailableAtOnce) {
  WindowRig rig;
  EXPECT_EQ(rig.run({"8", "640", "360", "25", "1000000"}), "Window unavailable");
  EXPECT_EQ(rig.capture.contentQueries.size(), 1u);
  // An ordinary window gets a single look, with no wait for it to appear.
  EXPECT_TRUE(rig.waited.empty());
}

TEST(WindowTarget, TheSelfTestWindowIsAwaitedTwentyTimes) {
  WindowRig rig;  // the self-test window never shows up
  EXPECT_EQ(rig.run({"0", "640", "360", "25", "1000000", "--test-window"}), "Window unavailable");
  EXPECT_EQ(rig.capture.testWindowsMade, 1);
  EXPECT_EQ(rig.capture.contentQueries.size(), 20u);
  // Twenty entries of 100 milliseconds, one wait for each query, so the program gives up after
  // about two seconds.
  EXPECT_EQ(rig.waited, std::vector<std::int64_t>(20, 100));

  WindowRig found;  // it shows up, whatever CGWINDOWID said
  found.capture.content.windows.push_back({.windowID = found.capture.testWindowID, .frame = {120, 160, 320, 240}});
  EXPECT_EQ(found.run({"7", "640", "360", "25", "1000000", "--test-window"}), "");
  // Window 7 is in the list as well, so this shows that --test-window overrides the number given.
  EXPECT_EQ(found.capture.filter->window->windowID, found.capture.testWindowID);
}

TEST(WindowTarget, RefusalsBeforeTheSearch) {
  WindowRig rig;
  rig.capture.permitted = false;
  EXPECT_EQ(rig.run({"7", "640", "360", "25", "1000000"}),
            "Screen Recording permission unavailable; no permission requested");
  // Permission is checked first, so without it the windows are not even listed.
  EXPECT_TRUE(rig.capture.contentQueries.empty());
}

}  // namespace
}  // namespace tovek
