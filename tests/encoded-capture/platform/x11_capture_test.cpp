// The X11 capture service against a private Xvfb: what it lists, what its
// streams deliver and how they stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "platform/i420_conversion.hpp"
#include "platform/x11/x11_capture_platform.hpp"
#include "stream_recorder.hpp"
#include "support/xvfb.hpp"
#include "test_windows.hpp"

namespace tovek::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr std::uint32_t kBlue = 0x2040c0;
constexpr std::uint32_t kGreen = 0x20c040;
constexpr std::uint32_t kRed = 0xc02020;
constexpr std::uint32_t kYellow = 0xd0d020;

// Reads a BGRA pixel as 0xRRGGBB, going by the buffer's own stride.
std::uint32_t rgbAt(const PixelBuffer& image, int x, int y) {
  const std::uint8_t* p = image.bgra.data() + std::size_t(y) * std::size_t(image.stride()) + std::size_t(x) * 4;
  return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

// Each channel within 2 of the wanted colour.
::testing::AssertionResult looks(const PixelBuffer& image, int x, int y, std::uint32_t rgb) {
  const std::uint32_t got = rgbAt(image, x, y);
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((got >> shift) & 0xff) - int((rgb >> shift) & 0xff)) > 2) {
      // The text names the place and both colours, so a failed check shows what was there instead.
      char text[80];
      std::snprintf(text, sizeof text, "pixel (%d, %d) is #%06x, not #%06x", x, y, got, rgb);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

std::string hex(std::uint32_t rgb) {
  // Eight bytes hold '#', six digits and the terminator, which is enough as long as the colour
  // stays within 24 bits.
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

bool sameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

StreamConfiguration configuration(std::int64_t width, std::int64_t height,
                                  std::optional<Rect> sourceRect = std::nullopt, int fps = 30) {
  return {.sourceRect = sourceRect, .width = width, .height = height, .fps = fps, .queueDepth = 3};
}

// Turns a call that reports through a completion into one that blocks for its result. An empty
// result means success, but also comes back after ten seconds without a completion. The failure
// recorded in that case is what tells them apart.
std::optional<StreamError> await(const std::function<void(Completion)>& call) {
  // The promise is shared with the callback because a completion may come after the wait has given
  // up and this function has returned. It would then still have somewhere to write.
  auto done = std::make_shared<std::promise<std::optional<StreamError>>>();
  auto result = done->get_future();
  call([done](std::optional<StreamError> error) { done->set_value(std::move(error)); });
  if (result.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "no completion";
    return std::nullopt;
  }
  return result.get();
}

// A stream with its recorder and queue, torn down in a safe order.
struct Capture {
  Capture(CapturePlatform& platform, const ContentFilter& filter, const StreamConfiguration& config,
          bool holdImages = false)
      : recorder(holdImages), stream(platform.createStream(filter, config, recorder)) {
    stream->addOutput(recorder, queue);
  }
  std::optional<StreamError> start() {
    return await([&](Completion c) { stream->startCapture(std::move(c)); });
  }
  std::optional<StreamError> stop() {
    return await([&](Completion c) { stream->stopCapture(std::move(c)); });
  }
  // The next complete picture after the pictures seen so far.
  Recorded nextPicture(std::chrono::milliseconds timeout = 5s) {
    // `seen` carries the position in the recorder's samples from one call to the next, so a
    // picture already returned is not returned again.
    auto found = recorder.next(seen, isComplete, timeout);
    // The ASSERT macros need a function returning void, so a missing picture is thrown instead,
    // and the test framework reports it as a failure.
    if (!found) throw std::runtime_error("no complete sample arrived");
    return *found;
  }

  // The first complete picture from now on whose pixel (x, y) looks like
  // `rgb`, or the last one that arrived within the timeout.
  Recorded pictureShowing(int x, int y, std::uint32_t rgb, std::chrono::milliseconds timeout = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<Recorded> last;
    while (std::chrono::steady_clock::now() < deadline) {
      // Waiting in slices of 100 ms brings the loop back to its deadline even when no sample
      // arrives. The total may exceed the timeout by about one slice.
      auto found = recorder.next(seen, isComplete, 100ms);
      if (!found) continue;
      last = found;
      if (looks(*found->image, x, y, rgb)) break;
    }
    // A picture of the wrong colour is still returned, so that the caller's own check can report
    // the colour found. Only a complete lack of pictures throws.
    if (!last) throw std::runtime_error("no complete sample arrived");
    return *last;
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // stream goes before the queue it delivers on and the recorder it delivers to.
  StreamRecorder recorder;
  ThreadQueue queue;
  std::unique_ptr<CaptureStream> stream;
  std::size_t seen = 0;
};

// Each test gets its own X server, with DISPLAY pointing at it, plus a separate client for making
// windows. Members are destroyed in reverse order, so the platform and that client go before the
// server does.
class X11CaptureTest : public ::testing::Test {
 protected:
  explicit X11CaptureTest(std::vector<std::string> serverArguments = {})
      : xvfb(kScreenWidth, kScreenHeight, std::move(serverArguments)) {
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    windows = std::make_unique<TestWindows>(xvfb.display());
  }
  void setRoot(std::uint32_t rgb) {
    // A failed ASSERT here leaves only this helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(xvfb.client("xsetroot", {"-solid", hex(rgb)}).status, 0);
  }
  Display display1() { return platform.shareableContent(true).displays.at(0); }
  ContentFilter wholeDisplay(std::vector<RunningApplication> excluded = {}) {
    return platform.displayFilter(display1(), excluded);
  }
  // Asks for the full list, so a window that is not on screen can be found too. An unknown id
  // throws.
  Window listed(xcb_window_t id) {
    for (const Window& w : platform.shareableContent(false).windows) {
      if (w.windowID == id) return w;
    }
    throw std::runtime_error("window not listed");
  }

  Xvfb xvfb;
  std::unique_ptr<TestWindows> windows;
  // Constructed before the fixture's constructor body sets DISPLAY, so the new value is visible
  // only to lookups made after construction.
  X11CapturePlatform platform;
};

TEST_F(X11CaptureTest, ShareableContentListsTheScreenItsWindowsAndTheirApplications) {
  const xcb_window_t mine = windows->create({10, 20, 100, 50}, kRed, getpid(), "mine");
  // The process id is made up. It is expected back exactly as the window's _NET_WM_PID property
  // states it.
  const xcb_window_t other = windows->create({200, 20, 80, 40}, kGreen, 4242, "other");
  // Created but not mapped, so it must be missing from the on-screen list and present in the full
  // one.
  const xcb_window_t hidden = windows->create({300, 20, 80, 40}, kBlue, 4343, "hidden", false);

  ASSERT_TRUE(platform.preflightScreenCaptureAccess());
  const ShareableContent onScreen = platform.shareableContent(true);
  ASSERT_EQ(onScreen.displays.size(), 1u);
  EXPECT_EQ(onScreen.displays[0].displayID, 1u);
  EXPECT_TRUE(sameRect(onScreen.displays[0].frame, {0, 0, kScreenWidth, kScreenHeight}));
  // The expected order is that of creation, which here is also the stacking order from bottom to
  // top.
  ASSERT_EQ(onScreen.windows.size(), 2u);
  EXPECT_EQ(onScreen.windows[0].windowID, mine);
  EXPECT_EQ(onScreen.windows[0].processID, getpid());
  EXPECT_TRUE(sameRect(onScreen.windows[0].frame, {10, 20, 100, 50}));
  EXPECT_EQ(onScreen.windows[1].windowID, other);
  EXPECT_EQ(onScreen.windows[1].processID, 4242);
  ASSERT_EQ(onScreen.applications.size(), 2u);
  EXPECT_EQ(onScreen.applications[0].processID, getpid());
  EXPECT_EQ(onScreen.applications[1].processID, 4242);

  const ShareableContent all = platform.shareableContent(false);
  ASSERT_EQ(all.windows.size(), 3u);
  EXPECT_EQ(all.windows[2].windowID, hidden);
  EXPECT_FALSE(all.windows[2].onScreen);
}

TEST_F(X11CaptureTest, RandrMonitorsAreDisplaysOneTwoInServerOrder) {
  // The geometry gives pixels and millimetres for each side, then the offset: 320 pixels over 85
  // mm wide, placed at x 0. "none" ties the monitor to no output.
  xvfb.client("xrandr", {"--setmonitor", "left", "320/85x480/127+0+0", "none"});
  xvfb.client("xrandr", {"--setmonitor", "right", "320/85x480/127+320+0", "none"});
  // Support depends on the server, so the list is read back first, and the test is skipped when
  // the two monitors did not take.
  if (xvfb.client("xrandr", {"--listmonitors"}).out.find("Monitors: 2") == std::string::npos) {
    GTEST_SKIP() << "this Xvfb does not take user-defined monitors";
  }
  const auto displays = platform.shareableContent(true).displays;
  ASSERT_EQ(displays.size(), 2u);
  EXPECT_EQ(displays[0].displayID, 1u);
  EXPECT_EQ(displays[1].displayID, 2u);
  EXPECT_TRUE(sameRect(displays[1].frame, {320, 0, 320, 480}));
}

// Display capture with MIT-SHM, and with plain image requests when the
// server has no shared memory.
class DisplayStreamTest : public X11CaptureTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter selects the server's arguments: true leaves them as they are, false starts the
  // server with the MIT-SHM extension turned off. The same test body then covers both.
  DisplayStreamTest()
      : X11CaptureTest(GetParam() ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}) {}
};

TEST_P(DisplayStreamTest, CompleteFirstIdleWhileStillCompleteAfterAChange) {
  setRoot(kBlue);
  Capture capture(platform, wholeDisplay(), configuration(kScreenWidth, kScreenHeight));
  // start() and stop() return an optional error, so false stands for success here and in the tests
  // below.
  ASSERT_FALSE(capture.start());

  const Recorded first = capture.nextPicture();
  EXPECT_TRUE(looks(*first.image, 5, 5, kBlue));
  // The last pixel of the last row shows that the grab reached the far corner.
  EXPECT_TRUE(looks(*first.image, kScreenWidth - 1, kScreenHeight - 1, kBlue));
  EXPECT_TRUE(sameRect(first.contentRect, {0, 0, kScreenWidth, kScreenHeight}));
  EXPECT_TRUE(sameRect(first.screenRect, {0, 0, kScreenWidth, kScreenHeight}));
  EXPECT_EQ(first.scale, 1.0);
  // The encoder takes the planes that came with the picture as they are.
  ASSERT_TRUE(first.image->i420);
  // Converting the same picture again must give the identical planes, so the attached ones belong
  // to these pixels and not to an earlier picture.
  I420Picture expected(kScreenWidth, kScreenHeight);
  ASSERT_EQ(convertToI420(*first.image, expected), 0);
  EXPECT_EQ(first.image->i420->y, expected.y);
  EXPECT_EQ(first.image->i420->u, expected.u);
  EXPECT_EQ(first.image->i420->v, expected.v);

  std::size_t from = capture.seen;
  for (int i = 0; i < 3; ++i) {
    // The predicate accepts any sample, so the next three in a row have to be idle. A complete one
    // among them is not skipped but fails the check.
    auto idle = capture.recorder.next(from, [](const Recorded&) { return true; });
    ASSERT_TRUE(idle);
    EXPECT_TRUE(isIdle(*idle));
    EXPECT_TRUE(sameRect(idle->contentRect, {0, 0, kScreenWidth, kScreenHeight}));
  }

  setRoot(kGreen);
  // Moves the capture past the idle samples just read, so the search for green starts after them.
  capture.seen = from;
  EXPECT_TRUE(looks(*capture.pictureShowing(320, 240, kGreen).image, 320, 240, kGreen));
  EXPECT_FALSE(capture.stop());
}

INSTANTIATE_TEST_SUITE_P(Grabs, DisplayStreamTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "SharedMemory" : "PlainRequests"; });

TEST_F(X11CaptureTest, SourceRectangleAndDownscalePickTheRightPixels) {
  setRoot(kBlue);
  windows->create({320, 240, 320, 240}, kRed, 0, "lower right");
  struct Case {
    std::optional<Rect> source;
    int width, height;
    Rect screenRect;
    std::vector<std::tuple<int, int, std::uint32_t>> pixels;
  };
  // The window's corner is at (320, 240). At half size it lands on (160, 120), so (80, 60) is
  // background and (240, 180) is window. The second source lies wholly inside the window. The
  // third is not scaled and starts at (160, 120), so output (155, 115) is screen (315, 235), five
  // pixels short of the corner on both axes.
  const std::vector<Case> cases{
      {std::nullopt, 320, 240, {0, 0, 640, 480}, {{80, 60, kBlue}, {240, 180, kRed}, {319, 239, kRed}}},
      {Rect{320, 240, 320, 240}, 160, 120, {320, 240, 320, 240}, {{0, 0, kRed}, {159, 119, kRed}}},
      {Rect{160, 120, 320, 240}, 320, 240, {160, 120, 320, 240}, {{80, 60, kBlue}, {240, 180, kRed}, {155, 115, kBlue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Capture capture(platform, wholeDisplay(), configuration(c.width, c.height, c.source));
    ASSERT_FALSE(capture.start());
    const Recorded picture = capture.nextPicture();
    ASSERT_EQ(picture.image->width, c.width);
    ASSERT_EQ(picture.image->height, c.height);
    EXPECT_TRUE(sameRect(picture.screenRect, c.screenRect));
    for (auto [x, y, rgb] : c.pixels) EXPECT_TRUE(looks(*picture.image, x, y, rgb));
  }
}

TEST_F(X11CaptureTest, WindowsOfExcludedApplicationsAreLeftOutOfThePicture) {
  setRoot(kBlue);
  // The windows span 100 to 300 and 150 to 350 on both axes. So (200, 200) lies in both, (120,
  // 120) only in the lower one, (320, 320) only in the upper one and (50, 50) in neither.
  const xcb_window_t beneath = windows->create({100, 100, 200, 200}, kGreen, 1111, "beneath");
  windows->create({150, 150, 200, 200}, kRed, 2222, "excluded");

  // The same composition path with nothing of that process on screen.
  Capture control(platform, wholeDisplay({{3333}}), configuration(kScreenWidth, kScreenHeight));
  ASSERT_FALSE(control.start());
  const Recorded shown = control.nextPicture();
  EXPECT_TRUE(looks(*shown.image, 200, 200, kRed));
  EXPECT_TRUE(looks(*shown.image, 120, 120, kGreen));
  EXPECT_TRUE(looks(*shown.image, 50, 50, kBlue));
  ASSERT_FALSE(control.stop());

  Capture capture(platform, wholeDisplay({{2222}}), configuration(kScreenWidth, kScreenHeight));
  // A second stream without exclusions runs alongside, to show that what is left out of one
  // picture is still on the screen.
  Capture screen(platform, wholeDisplay(), configuration(kScreenWidth, kScreenHeight));
  ASSERT_FALSE(capture.start());
  ASSERT_FALSE(screen.start());
  const Recorded left = capture.nextPicture();
  EXPECT_TRUE(looks(*left.image, 200, 200, kGreen));
  EXPECT_TRUE(looks(*left.image, 320, 320, kBlue));
  EXPECT_TRUE(looks(*left.image, 50, 50, kBlue));
  EXPECT_TRUE(looks(*screen.nextPicture().image, 200, 200, kRed));

  // A new background shows on the screen and beneath the excluded window.
  setRoot(kYellow);
  // On the screen this point is covered by the excluded window, so the new background can only
  // appear here in the composed picture.
  EXPECT_TRUE(looks(*capture.pictureShowing(320, 320, kYellow).image, 320, 320, kYellow));
  const Recorded onScreen = screen.pictureShowing(50, 50, kYellow);
  EXPECT_TRUE(looks(*onScreen.image, 50, 50, kYellow));
  EXPECT_TRUE(looks(*onScreen.image, 320, 320, kRed));

  // A window beneath the excluded one changes where the screen shows no change.
  windows->fill(beneath, kRed);
  EXPECT_TRUE(looks(*capture.pictureShowing(200, 200, kRed).image, 200, 200, kRed));
  EXPECT_FALSE(capture.stop());
  EXPECT_FALSE(screen.stop());
}

TEST_F(X11CaptureTest, WindowCaptureFitsTheWindowsOwnPixelsWhereverItIs) {
  const xcb_window_t target = windows->create({50, 50, 200, 100}, kGreen, 1111, "target");
  windows->create({0, 0, 400, 300}, kRed, 2222, "cover");
  // A 200 × 100 window in a 160 × 160 picture is scaled by the smaller ratio, 160 / 200 = 0.8,
  // giving 160 × 80 at the top left. The rows below stay black.
  Capture capture(platform, platform.windowFilter(listed(target)), configuration(160, 160));
  ASSERT_FALSE(capture.start());

  const Recorded covered = capture.nextPicture();
  EXPECT_TRUE(sameRect(covered.contentRect, {0, 0, 160, 80}));
  EXPECT_TRUE(sameRect(covered.screenRect, {50, 50, 200, 100}));
  EXPECT_TRUE(looks(*covered.image, 80, 40, kGreen));
  EXPECT_TRUE(looks(*covered.image, 159, 79, kGreen));
  EXPECT_TRUE(looks(*covered.image, 80, 81, 0x000000));
  EXPECT_TRUE(looks(*covered.image, 159, 159, 0x000000));

  // Half past the screen's edge, and moved without a change of its pixels.
  windows->move(target, 540, 430);
  windows->fill(target, kBlue);
  const Recorded pastEdge = capture.pictureShowing(150, 70, kBlue);
  EXPECT_TRUE(looks(*pastEdge.image, 150, 70, kBlue));
  std::size_t from = capture.seen;
  windows->move(target, 300, 200);
  // Only the position is tested, so an idle sample will do as well as a complete one. What counts
  // is that a move alone updates screenRect.
  auto moved = capture.recorder.next(from, [](const Recorded& r) { return sameRect(r.screenRect, {300, 200, 200, 100}); });
  ASSERT_TRUE(moved);
  EXPECT_TRUE(sameRect(moved->contentRect, {0, 0, 160, 80}));
  EXPECT_FALSE(capture.stop());
}

TEST_F(X11CaptureTest, DestroyingTheCapturedWindowStopsWithWindowClosed) {
  const xcb_window_t target = windows->create({50, 50, 100, 100}, kGreen, 1111, "target");
  Capture capture(platform, platform.windowFilter(listed(target)), configuration(100, 100));
  ASSERT_FALSE(capture.start());
  // Waits for a first picture, so the window is destroyed under a stream that is already
  // delivering.
  capture.nextPicture();
  windows->destroy(target);
  const auto stop = capture.recorder.waitForStop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->fault, StreamFault::windowClosed);
  // Stopping a stream that has already ended by itself succeeds, and the recorder must not hear of
  // a second stop because of it.
  EXPECT_FALSE(capture.stop());
  EXPECT_EQ(capture.recorder.stopCount(), 1u);
}

TEST_F(X11CaptureTest, ALostServerStopsTheStreamWithAnotherCode) {
  Capture capture(platform, wholeDisplay(), configuration(kScreenWidth, kScreenHeight));
  ASSERT_FALSE(capture.start());
  capture.nextPicture();
  // The server dies while the stream is running. This must be reported as a different fault from a
  // closed window, with a description that is not empty.
  xvfb.kill();
  const auto stop = capture.recorder.waitForStop();
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->fault, StreamFault::connectionInterrupted);
  EXPECT_FALSE(stop->description.empty());
  EXPECT_FALSE(capture.stop());
}

TEST_F(X11CaptureTest, StopCompletesOnceAndNoSampleFollowsIt) {
  Capture capture(platform, wholeDisplay(), configuration(64, 48, std::nullopt, 60));
  EXPECT_TRUE(capture.stop().has_value());  // not started yet
  ASSERT_FALSE(capture.start());
  // A second start is refused with attemptToStart, yet the first one has to go on delivering, as
  // the picture awaited next shows.
  const auto again = capture.start();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->fault, StreamFault::attemptToStart);
  capture.nextPicture();

  std::atomic<int> completions = 0;
  std::promise<std::size_t> countAtStop;
  // The callback refers to locals of this test, so the test waits for it before going on. It notes
  // the number of samples at the moment of completion, and counts itself before setting the
  // promise, so the count is visible once the wait ends.
  capture.stream->stopCapture([&](std::optional<StreamError> error) {
    EXPECT_FALSE(error);
    ++completions;
    countAtStop.set_value(capture.recorder.samples().size());
  });
  auto counted = countAtStop.get_future();
  ASSERT_EQ(counted.wait_for(5s), std::future_status::ready);
  const std::size_t atStop = counted.get();
  std::this_thread::sleep_for(200ms);
  capture.queue.async([] {});
  EXPECT_EQ(completions, 1);
  // A stop that was asked for is reported through the completion alone, not as a stop of the
  // stream.
  EXPECT_EQ(capture.recorder.stopCount(), 0u);
  // Work already queued may still deliver; nothing is queued after the completion.
  const std::size_t later = capture.recorder.samples().size();
  EXPECT_LE(later - atStop, 3u);
  std::this_thread::sleep_for(200ms);
  // After the allowance for late deliveries, the count must stay fixed over another 200 ms, about
  // twelve frame intervals at 60 fps.
  EXPECT_EQ(capture.recorder.samples().size(), later);
}

TEST_F(X11CaptureTest, NoMoreThanQueueDepthPicturesAreAliveAtOnce) {
  setRoot(kBlue);
  // The recorder keeps each image it receives, so buffers are not given back and the limit of
  // three from configuration() is reached.
  Capture capture(platform, wholeDisplay(), configuration(64, 48), /*holdImages=*/true);
  ASSERT_FALSE(capture.start());
  capture.nextPicture();
  // Each colour differs from the one before it, starting from blue, so every step is a real
  // change. With the first picture that makes six possible pictures, of which only three may be
  // delivered.
  const std::uint32_t colours[] = {kGreen, kRed, kYellow, kBlue, kGreen};
  for (std::uint32_t rgb : colours) {
    setRoot(rgb);
    // At 30 fps this leaves more than four frame intervals for each colour, so a change is not
    // missed for lack of time.
    std::this_thread::sleep_for(150ms);
  }
  auto complete = [&] {
    const auto all = capture.recorder.samples();
    return std::count_if(all.begin(), all.end(), [](const Recorded& r) { return r.status == FrameStatus::complete; });
  };
  EXPECT_EQ(complete(), 3);
  // Giving up the held images must free their buffers: the stream recovers and delivers the next
  // change without a restart.
  capture.recorder.dropImages();
  setRoot(kRed);
  EXPECT_TRUE(looks(*capture.pictureShowing(10, 10, kRed).image, 10, 10, kRed));
  EXPECT_FALSE(capture.stop());
}

}  // namespace
}  // namespace tovek::testing
