// The screen capture service as the front end and the take see it: the
// permission preflight, what can be captured, and a stream that delivers
// samples on a queue and reports when it stops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/dispatch.hpp"
#include "platform/pixel_buffer.hpp"
#include "platform/stream_error.hpp"

namespace tovek {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Display {
  std::uint32_t displayID = 0;  // 1, 2, … in the platform's order
  Rect frame;                   // on the whole screen
};

struct Window {
  std::uint32_t windowID = 0;
  std::int32_t processID = 0;  // 0 when the window names none
  Rect frame;
  bool onScreen = false;
};

struct RunningApplication {
  std::int32_t processID = 0;
};

struct ShareableContent {
  std::vector<Display> displays;
  std::vector<Window> windows;
  std::vector<RunningApplication> applications;
};

struct ContentFilter {
  std::optional<Display> display;  // a display capture…
  std::vector<RunningApplication> excludedApplications;
  std::optional<Window> window;  // …or a capture of this window alone
  Rect contentRect;              // the captured area's own size, at its origin or the display's
};

struct StreamConfiguration {
  std::optional<Rect> sourceRect;  // relative to the display
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 60;  // at most one sample per 1/fps
  // Pictures alive at once: bounds the stream's memory, and a stream out of
  // pictures drops a frame rather than waiting.
  std::int32_t queueDepth = 3;
};

enum class FrameStatus { complete, idle };

// What the stream says of each sample. A complete sample carries a new
// picture; an idle one only says where the content is now.
struct FrameInfo {
  FrameStatus status = FrameStatus::complete;
  Rect screenRect;   // where the captured content is on the screen
  Rect contentRect;  // where its picture lies in the output frame
  double scaleFactor = 1.0;  // pixels per screen unit
};

struct CaptureSample {
  FrameInfo info;
  std::shared_ptr<const PixelBuffer> image;  // set exactly when complete
};

// What the stream calls back: samples on the queue given to addOutput, the
// stop notice on any thread.
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  virtual void didOutputSample(const CaptureSample& sample) = 0;
  virtual void didStop(const StreamError& error) = 0;
};

using Completion = std::function<void(std::optional<StreamError>)>;

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Samples go to `output` on `queue`; raises StreamError when refused.
  virtual void addOutput(StreamOutput& output, WorkQueue& queue) = 0;
  // Each calls its completion exactly once, on any thread.
  virtual void startCapture(Completion completion) = 0;
  virtual void stopCapture(Completion completion) = 0;
};

class CapturePlatform {
 public:
  virtual ~CapturePlatform() = default;
  virtual bool preflightScreenCaptureAccess() = 0;
  // Raises StreamError when the query fails.
  virtual ShareableContent shareableContent(bool onScreenWindowsOnly) = 0;
  virtual ContentFilter displayFilter(const Display& display,
                                      const std::vector<RunningApplication>& excluded) = 0;
  virtual ContentFilter windowFilter(const Window& window) = 0;
  // Why this platform cannot capture a single window; none when it can.
  virtual std::optional<std::string> windowCaptureRefusal() const { return std::nullopt; }
  // Whether a display filter can leave applications' windows out.
  virtual bool excludesApplications() const { return true; }
  // Puts up the program's self-test window, which lives as long as the
  // platform, and returns its window identifier.
  virtual std::uint32_t makeTestWindow() = 0;
  virtual std::unique_ptr<CaptureStream> createStream(const ContentFilter& filter,
                                                      const StreamConfiguration& configuration,
                                                      StreamOutput& delegate) = 0;
};

}  // namespace tovek
