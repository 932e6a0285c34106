#include "frontend/display_target.hpp"

#include <algorithm>
#include <cmath>

#include "pipeline/capture_error.hpp"

namespace tovek {

void checkDisplayDimensions(const DisplayRequest& request, double displayWidth,
                            double displayHeight, double scale) {
  const auto width = static_cast<double>(request.width);
  const auto height = static_cast<double>(request.height);
  if (!request.sourceRect) {
    const double pw = displayWidth * scale;
    const double ph = displayHeight * scale;
    if (!(width <= pw && height <= ph && std::abs(width / height - pw / ph) < 0.01)) {
      throw CaptureError("Dimensions must preserve display aspect and cannot upscale");
    }
    return;
  }
  const Rect& source = *request.sourceRect;
  if (!(source.x + source.width <= displayWidth && source.y + source.height <= displayHeight)) {
    throw CaptureError("Source rect must lie inside the display");
  }
  const double sw = source.width * scale;
  const double sh = source.height * scale;
  const double a = sw / sh;
  const double err = a >= 1 ? std::abs(height - width / a) : std::abs(width - a * height);
  if (err > 2) throw CaptureError("Dimensions must preserve source aspect");
  if (width > sw + 2 || height > sh + 2) throw CaptureError("Dimensions cannot upscale the source");
}

StreamConfiguration displayConfiguration(const DisplayRequest& request) {
  StreamConfiguration configuration;
  configuration.sourceRect = request.sourceRect;
  configuration.showsCursor = false;
  configuration.width = request.width;
  configuration.height = request.height;
  configuration.queueDepth = 3;
  configuration.minimumFrameIntervalValue = 1;
  configuration.minimumFrameIntervalTimescale = static_cast<std::int32_t>(request.fps);
  configuration.pixelFormat = kPixelFormatBGRA;
  configuration.capturesAudio = false;
  return configuration;
}

void runDisplay(const DisplayRequest& request, CaptureServices& services) {
  requireScreenRecording(services.capture);
  const ShareableContent content = services.capture.shareableContent(false, true);
  const auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                    [&](const Display& d) { return d.displayID == request.displayID; });
  if (display == content.displays.end()) throw CaptureError("Display unavailable");

  const std::int32_t parent = services.parentProcessID();
  std::vector<RunningApplication> excluded;
  std::copy_if(content.applications.begin(), content.applications.end(), std::back_inserter(excluded),
               [parent](const RunningApplication& app) { return app.processID == parent; });
  if (excluded.empty() && !request.allowUnmatchedParent && services.capture.excludesApplications()) {
    throw CaptureError("Cannot identify recording application for exclusion");
  }

  const ContentFilter filter = services.capture.displayFilter(*display, excluded);
  checkDisplayDimensions(request, filter.contentRect.width, filter.contentRect.height,
                         static_cast<double>(filter.pointPixelScale));
  const StreamConfiguration configuration = displayConfiguration(request);

  recordTake(filter, configuration,
             {.width = request.width, .height = request.height, .fps = request.fps,
              .bitrate = request.bitrate, .windowMode = false},
             services);
}

}  // namespace tovek
