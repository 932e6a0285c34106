/*
 * Resolves a window request into a filter for that window and hands it to recordTake. Arguments
 * are checked first, then whether the platform can capture windows, then permission, so a test
 * window is made only after all three pass.
 */
#include "frontend/window_target.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/errors.hpp"

namespace tovek {

void runWindow(const std::vector<std::string>& list, CaptureServices& services) {
  const WindowRequest request = checkWindowArguments(list);
  if (const auto refusal = services.capture.windowCaptureRefusal()) throw CaptureError(*refusal);
  requireScreenRecording(services.capture);
  const std::uint32_t target = request.testWindow ? services.capture.makeTestWindow() : request.windowID;

  // The self-test window may take a moment to show up among the content.
  std::optional<Window> window;
  for (int attempt = 0; !window; ++attempt) {
    const ShareableContent content = services.capture.shareableContent(false);
    const auto found = std::find_if(content.windows.begin(), content.windows.end(),
                                    [&](const Window& w) { return w.windowID == target; });
    if (found != content.windows.end()) {
      window = *found;
    } else {
      // A window named by the caller gets a single lookup.
      if (!request.testWindow) throw CaptureError("Window unavailable");
      services.wait(std::chrono::milliseconds(100));
      // Attempts count from 0, so the test window gets 20 lookups with a 100 ms wait after each
      // failure, about two seconds in all.
      if (attempt == 19) throw CaptureError("Window unavailable");
    }
  }

  recordTake(services.capture.windowFilter(*window), std::nullopt,
             {.output = request.output, .windowMode = true}, services);
}

}  // namespace tovek
