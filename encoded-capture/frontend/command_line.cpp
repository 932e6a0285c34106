/*
 * Turns the argument list into a checked DisplayRequest or WindowRequest, or raises CaptureError
 * with the text for that refusal. Each mode has fixed positions first and options after them, and
 * both share the parsing and limits of the four output numbers. The order of checks decides which
 * message a list with several mistakes gets. Nothing here consults the platform, so whether the
 * display or window exists is settled later.
 */
#include "frontend/command_line.hpp"

#include <algorithm>
#include <cmath>

#include "base/errors.hpp"
#include "base/number_grammar.hpp"

namespace tovek {

const std::string kVersionLine = "tovek-encoded-capture/4 source-rect window-geometry continuous-clock";
const std::string kUsage =
    "Usage: --encoded-capture-v1 (DISPLAY | --window CGWINDOWID) WIDTH HEIGHT FPS BITRATE "
    "[--source-rect X Y W H (display only)] (video only; stdin commands: "
    "go|pause|resume|stop HOST_US)";
// Built from kUsage, which must stay defined above it in this file so that it is initialised
// first.
const std::string kWindowUsage =
    kUsage + " (--window excludes DISPLAY, --source-rect and --test-allow-unmatched-parent)";
const std::string kInvalidSourceRect = "Invalid --source-rect X Y W H (points, X Y >= 0, W H >= 2)";

namespace {

const std::string kModeWord = "--encoded-capture-v1";

// WIDTH HEIGHT FPS BITRATE: converted and checked against their limits.
std::optional<OutputSettings> parseOutput(const std::string* text) {
  // Reads text[0] to text[3] with no length of its own, so callers check the argument count before
  // passing a pointer.
  OutputSettings out;
  std::int64_t* fields[] = {&out.width, &out.height, &out.fps, &out.bitrate};
  for (int i = 0; i < 4; ++i) {
    const auto value = parseSigned64(text[i]);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  return out;
}

bool withinLimits(const OutputSettings& out) {
  // Sides must be even: 1080 passes, 1081 does not.
  auto dimension = [](std::int64_t v) { return v >= 2 && v <= 7680 && v % 2 == 0; };
  return dimension(out.width) && dimension(out.height) && out.fps >= 1 && out.fps <= 60 &&
         out.bitrate >= 100000 && out.bitrate <= 100000000;
}

Rect parseSourceRect(const std::vector<std::string>& options) {
  // The option word itself is element 0, so four numbers need five elements.
  if (options.size() < 5) throw CaptureError(kInvalidSourceRect);
  double values[4];
  for (int i = 0; i < 4; ++i) {
    const auto value = parseFloat(options[static_cast<std::size_t>(i) + 1]);
    if (!value) throw CaptureError(kInvalidSourceRect);
    values[i] = *value;
  }
  const auto [x, y, w, h] = values;
  // Written as a negated conjunction so that NaN, which fails every comparison, is refused here.
  // Infinity passes this test and is caught by the next one.
  if (!(x >= 0 && y >= 0 && w >= 2 && h >= 2)) throw CaptureError(kInvalidSourceRect);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) {
    throw CaptureError(kInvalidSourceRect);
  }
  return {x, y, w, h};
}

}  // namespace

bool isWindowMode(const std::vector<std::string>& args) {
  return args.size() >= 2 && args[0] == kModeWord && args[1] == "--window";
}

DisplayRequest checkDisplayArguments(const std::vector<std::string>& args) {
  DisplayRequest request;
  // Elements 0 to 5 are the mode word, the display and the four output numbers; a shorter list
  // gives no options instead of an iterator past the end.
  std::vector<std::string> options(args.size() > 6 ? args.begin() + 6 : args.end(), args.end());
  if (!options.empty() && options.front() == "--source-rect") {
    // Runs before the count and number checks, so a bad rectangle is reported as such even when
    // the frame rate is also wrong.
    request.sourceRect = parseSourceRect(options);
    options.erase(options.begin(), options.begin() + 5);
  }
  // Compares the whole remainder, so the word given twice, or placed before --source-rect, is
  // refused as usage.
  const bool allowance = options == std::vector<std::string>{"--test-allow-unmatched-parent"};
  if (args.size() < 6) throw CaptureError(kUsage);
  if (!options.empty() && !allowance) throw CaptureError(kUsage);
  if (args[0] != kModeWord) throw CaptureError(kUsage);
  const auto display = parseUnsigned32(args[1]);
  const auto output = parseOutput(&args[2]);
  if (!display || !output) throw CaptureError(kUsage);
  if (!withinLimits(*output)) throw CaptureError(kUsage);
  request.displayID = *display;
  request.output = *output;
  request.allowUnmatchedParent = allowance;
  return request;
}

WindowRequest checkWindowArguments(const std::vector<std::string>& list) {
  WindowRequest request;
  if (list.empty()) throw CaptureError(kWindowUsage);
  const std::vector<std::string> options(list.size() > 5 ? list.begin() + 5 : list.end(),
                                         list.end());
  // Repeating the option is harmless: the count only has to be above zero, and the check below
  // accepts a list made up solely of this word.
  request.testWindow = std::count(options.begin(), options.end(), "--test-window") > 0;
  if (list.size() < 5) throw CaptureError(kWindowUsage);
  const bool onlyTestWindow = std::all_of(options.begin(), options.end(), [](const auto& option) {
    return option == "--test-window";
  });
  if (!onlyTestWindow) throw CaptureError(kWindowUsage);
  const auto window = parseUnsigned32(list[0]);
  const auto output = parseOutput(&list[1]);
  if (!window || !output) throw CaptureError(kWindowUsage);
  // Window 0 is accepted only with --test-window, where runWindow takes the ID from the window it
  // makes instead.
  if (*window == 0 && !request.testWindow) throw CaptureError(kWindowUsage);
  if (!withinLimits(*output)) throw CaptureError(kWindowUsage);
  request.windowID = *window;
  request.output = *output;
  return request;
}

}  // namespace tovek
