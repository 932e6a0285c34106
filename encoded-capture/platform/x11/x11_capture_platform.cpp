/*
 * Lists what can be captured and builds the filters and streams for it. The listing calls share
 * one connection, opened on first use, while a stream gets a factory that builds its own
 * CaptureRun. shareableContent() gathers monitors first, then the top-level windows, deriving the
 * applications from the windows' process IDs.
 */
#include "platform/x11/x11_capture_platform.hpp"

#include <algorithm>

#include "platform/threaded_capture_stream.hpp"
#include "platform/x11/capture_run.hpp"
#include "platform/x11/x11_atoms.hpp"
#include "platform/x11/x11_monitors.hpp"
#include "platform/x11/x11_test_window.hpp"
#include "platform/x11/x11_windows.hpp"
#include "platform/x11/xcb_owners.hpp"

namespace tovek {

void X11CapturePlatform::ConnectionDeleter::operator()(xcb_connection_t* connection) const {
  x11::ConnectionDeleter{}(connection);
}

// Defined here because destroying the test window's unique_ptr needs the complete X11TestWindow
// type.
X11CapturePlatform::X11CapturePlatform() = default;
X11CapturePlatform::~X11CapturePlatform() = default;

xcb_connection_t* X11CapturePlatform::connection() {
  if (!connectionTried_) {
    // Set before the attempt, so a failed connection is not retried: later calls keep returning
    // null.
    connectionTried_ = true;
    connection_.reset(x11::connectToServer(nullptr, &screenNumber_).release());
  }
  return connection_.get();
}

bool X11CapturePlatform::preflightScreenCaptureAccess() { return connection() != nullptr; }

ShareableContent X11CapturePlatform::shareableContent(bool onScreenWindowsOnly) {
  xcb_connection_t* c = connection();
  const xcb_screen_t* screen = c != nullptr ? x11::screenOf(c, screenNumber_) : nullptr;
  // A connection that broke after opening is still a non-null pointer; xcb reports the break only
  // through its error state.
  if (screen == nullptr || xcb_connection_has_error(c) != 0) {
    throw StreamError(StreamFault::connectionInterrupted, "No connection to the X server");
  }
  ShareableContent content;
  std::uint32_t displayID = 0;
  for (const x11::Monitor& monitor : x11::monitors(c, *screen)) {
    content.displays.push_back({++displayID, monitor.frame});
  }
  const x11::Atoms atoms = x11::internAtoms(c);
  for (const x11::TopLevel& top : x11::topLevels(c, screen->root, atoms)) {
    auto window = x11::describeWindow(c, atoms, screen->root, top.client);
    // Windows that could not be described are left out rather than failing the whole listing.
    if (!window || (onScreenWindowsOnly && !window->onScreen)) continue;
    const bool known = std::any_of(content.applications.begin(), content.applications.end(),
                                   [&](const auto& a) { return a.processID == window->processID; });
    // Two windows of process 4100 add one application. A window with process ID 0 is still listed
    // below but adds none.
    if (window->processID != 0 && !known) content.applications.push_back({window->processID});
    content.windows.push_back(std::move(*window));
  }
  // Checked again because requests on a broken connection yield no replies, which would otherwise
  // pass for a short or empty list.
  if (xcb_connection_has_error(c) != 0) {
    throw StreamError(StreamFault::connectionInterrupted, "The connection to the X server was lost");
  }
  return content;
}

ContentFilter X11CapturePlatform::displayFilter(const Display& display,
                                                const std::vector<RunningApplication>& excluded) {
  // The content rectangle keeps the display's position on the root window, whereas windowFilter()
  // starts its own at 0, 0.
  return {.display = display, .excludedApplications = excluded, .contentRect = display.frame};
}

std::uint32_t X11CapturePlatform::makeTestWindow() {
  // Made once and kept, so repeated calls return the same window ID.
  if (!testWindow_) testWindow_ = std::make_unique<X11TestWindow>();
  return testWindow_->windowID();
}

ContentFilter X11CapturePlatform::windowFilter(const Window& window) {
  return {.window = window, .contentRect = {0, 0, window.frame.width, window.frame.height}};
}

std::unique_ptr<CaptureStream> X11CapturePlatform::createStream(const ContentFilter& filter,
                                                                const StreamConfiguration& configuration,
                                                                StreamOutput& delegate) {
  // The factory holds copies of the filter and configuration, so it does not depend on the
  // caller's arguments when it runs.
  return std::make_unique<ThreadedCaptureStream>(
      [filter, configuration] { return std::make_unique<x11::CaptureRun>(filter, configuration); }, delegate);
}

}  // namespace tovek
