// The screen capture service as the front end and the take see it: the
// permission preflight, the shareable content, content filters, and a stream
// that delivers samples on a queue and reports when it stops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/capture_error.hpp"
#include "pipeline/dispatch.hpp"
#include "platform/pixel_buffer.hpp"

namespace tovek {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Keys of a sample's frame-information dictionary (the first attachment).
inline constexpr const char* kFrameInfoStatus = "SCStreamFrameInfoStatus";
inline constexpr const char* kFrameInfoScreenRect = "SCStreamFrameInfoScreenRect";
inline constexpr const char* kFrameInfoContentRect = "SCStreamFrameInfoContentRect";
inline constexpr const char* kFrameInfoScaleFactor = "SCStreamFrameInfoScaleFactor";
inline constexpr std::int64_t kFrameStatusComplete = 0;
inline constexpr std::int64_t kFrameStatusIdle = 1;
// A rectangle in dictionary form: {"X": …, "Y": …, "Width": …, "Height": …}.
nlohmann::json rectDictionary(const Rect& rect);

inline constexpr const char* kStreamErrorDomain = "SCStreamErrorDomain";
// Codes of kStreamErrorDomain: the captured window is gone; the stream could
// not start; the connection to the display server was lost; start or stop
// asked of a stream in the wrong state; any other fault.
inline constexpr std::int64_t kStreamErrorWindowClosed = -3815;
inline constexpr std::int64_t kStreamErrorFailedToStart = -3802;
inline constexpr std::int64_t kStreamErrorConnectionInterrupted = -3805;
inline constexpr std::int64_t kStreamErrorAttemptToStart = -3807;
inline constexpr std::int64_t kStreamErrorAttemptToStop = -3808;
inline constexpr std::int64_t kStreamErrorInternal = -3811;

inline constexpr std::uint32_t kPixelFormatBGRA = 0x42475241;

struct Display {
  std::uint32_t displayID = 0;
  Rect frame;  // in points of the root window
};

struct Window {
  std::uint32_t windowID = 0;
  std::int32_t processID = 0;  // 0 when the window names none
  std::string title;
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
  Rect contentRect;              // points
  float pointPixelScale = 1.0f;
};

struct StreamConfiguration {
  std::optional<Rect> sourceRect;  // points, relative to the display
  bool showsCursor = true;
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool scalesToFit = false;
  bool ignoreShadowsSingleWindow = false;
  std::int32_t queueDepth = 8;
  std::int64_t minimumFrameIntervalValue = 0;  // seconds = value / timescale
  std::int32_t minimumFrameIntervalTimescale = 1;
  std::uint32_t pixelFormat = kPixelFormatBGRA;
  bool capturesAudio = false;
};

inline constexpr int kOutputTypeScreen = 0;

struct CaptureSample {
  int outputType = kOutputTypeScreen;
  bool valid = true;
  // The sample attachments: an array of frame-information dictionaries,
  // absent when the sample has none. Entries may be missing or mistyped.
  std::optional<nlohmann::json> attachments;
  std::shared_ptr<const PixelBuffer> image;  // null when the sample has none
};

// What the stream calls back: samples on the queue given to addOutput, the
// stop notice on any thread.
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  virtual void didOutputSample(const CaptureSample& sample) = 0;
  virtual void didStop(const PlatformError& error) = 0;
};

using Completion = std::function<void(std::optional<PlatformError>)>;

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Samples go to `output` on `queue`; raises PlatformError when refused.
  virtual void addOutput(StreamOutput& output, WorkQueue& queue) = 0;
  // Each calls its completion exactly once, on any thread.
  virtual void startCapture(Completion completion) = 0;
  virtual void stopCapture(Completion completion) = 0;
};

class CapturePlatform {
 public:
  virtual ~CapturePlatform() = default;
  virtual bool preflightScreenCaptureAccess() = 0;
  virtual std::uint32_t mainDisplayID() = 0;
  // Raises PlatformError when the query fails.
  virtual ShareableContent shareableContent(bool excludingDesktopWindows,
                                            bool onScreenWindowsOnly) = 0;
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
