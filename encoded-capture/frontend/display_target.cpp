/*
 * Resolves a display request into a content filter and hands it to recordTake. Permission is
 * checked before the content is listed, and the display and the parent's application are then
 * picked from that one listing. The size check comes last because it needs the filter's own
 * content rectangle. Any refusal is raised before a stream exists.
 */
#include "frontend/display_target.hpp"

#include <algorithm>
#include <cmath>

#include "base/errors.hpp"

namespace tovek {

void checkDisplayDimensions(const DisplayRequest& request, double displayWidth, double displayHeight) {
  const auto width = static_cast<double>(request.output.width);
  const auto height = static_cast<double>(request.output.height);
  if (!request.sourceRect) {
    const double pw = displayWidth;
    const double ph = displayHeight;
    // Aspect ratios may differ by less than 0.01: on a 1920 by 1080 display, 1280 by 720 passes,
    // while 1280 by 800 gives 1.6 against 1.78 and is refused.
    if (!(width <= pw && height <= ph && std::abs(width / height - pw / ph) < 0.01)) {
      throw CaptureError("Dimensions must preserve display aspect and cannot upscale");
    }
    return;
  }
  const Rect& source = *request.sourceRect;
  // Touching the far edge is allowed: x 100 with width 1820 fits a display 1920 wide.
  if (!(source.x + source.width <= displayWidth && source.y + source.height <= displayHeight)) {
    throw CaptureError("Source rect must lie inside the display");
  }
  const double sw = source.width;
  const double sh = source.height;
  const double a = sw / sh;
  // The error is measured in output pixels along the shorter side of the source. A 1000 by 500
  // source at width 800 calls for height 400, so 402 passes and 404 does not.
  const double err = a >= 1 ? std::abs(height - width / a) : std::abs(width - a * height);
  if (err > 2) throw CaptureError("Dimensions must preserve source aspect");
  // The same two units of slack apply to size: a source 100 wide accepts an output of 102 but not
  // 104.
  if (width > sw + 2 || height > sh + 2) throw CaptureError("Dimensions cannot upscale the source");
}

void runDisplay(const DisplayRequest& request, CaptureServices& services) {
  requireScreenRecording(services.capture);
  const ShareableContent content = services.capture.shareableContent(true);
  const auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                    [&](const Display& d) { return d.displayID == request.displayID; });
  if (display == content.displays.end()) throw CaptureError("Display unavailable");

  const std::int32_t parent = services.parentProcessID();
  std::vector<RunningApplication> excluded;
  std::copy_if(content.applications.begin(), content.applications.end(), std::back_inserter(excluded),
               [parent](const RunningApplication& app) { return app.processID == parent; });
  // An empty exclusion list is accepted if the request allows it or the platform does not exclude
  // applications; otherwise the take is refused.
  if (excluded.empty() && !request.allowUnmatchedParent && services.capture.excludesApplications()) {
    throw CaptureError("Cannot identify recording application for exclusion");
  }

  const ContentFilter filter = services.capture.displayFilter(*display, excluded);
  checkDisplayDimensions(request, filter.contentRect.width, filter.contentRect.height);
  recordTake(filter, request.sourceRect, {.output = request.output, .windowMode = false}, services);
}

}  // namespace tovek
