/*
 * Presents the streams of one screen cast session as displays or a window, and records the one a
 * filter names. The session starts with the first listing of content, which numbers the granted
 * streams from 1; creating a stream turns that number back into a PipeWire node, so the listing
 * must come first. While recording, pictures arrive on the PipeWire thread, wait in a
 * latest-picture holder and leave on the capture loop's frame grid. A shared fault record carries
 * the end of the session or of the stream from their threads to the loop, which then returns an
 * error.
 */
#include "platform/wayland/portal_capture_platform.hpp"

#include <unistd.h>

#include "base/errors.hpp"
#include "platform/posix/frame_grid.hpp"
#include "platform/threaded_capture_stream.hpp"
#include "platform/wayland/latest_portal_picture.hpp"
#include "platform/wayland/pipewire_stream.hpp"

namespace tovek {

namespace {

constexpr const char* kRefusal = "Window capture unavailable on Wayland: ";
// A granted screen is restored in well under a second, and a run waits as
// long as for a dialog (a revoked grant is asked again). A window's grant
// goes stale when the window closes, and GNOME's portal then asks in its
// dialog again: a run does not wait for a person there.
constexpr int kScreenStartSeconds = 30;
// The limit holds for each portal request of the start, not for the start as a whole, which makes
// three of them.
constexpr int kWindowStartSeconds = 10;
constexpr const char* kStaleWindow =
    "the portal did not find the granted window again; --request-window-recording grants one";

// A window passes neither a screen size nor a source area. Without a window the filter must name a
// display, since its frame is read unchecked. A queue depth below 1 counts as 1.
LatestPortalPicture latestPicture(const ContentFilter& filter, const StreamConfiguration& configuration) {
  const auto width = std::int32_t(configuration.width);
  const auto height = std::int32_t(configuration.height);
  const int depth = std::max(1, configuration.queueDepth);
  if (filter.window) return LatestPortalPicture(width, height, depth);
  return LatestPortalPicture(width, height, depth, filter.display->frame.width, filter.display->frame.height,
                             configuration.sourceRect);
}

// One screen cast run: the PipeWire stream fills the latest picture on its
// thread; this loop hands it out on the frame grid, as the X11 run does.
class PortalCaptureLoop final : public CaptureLoop {
 public:
  // Takes over `fd`: it goes to the PipeWire stream, or is closed here when the area turns out
  // empty.
  PortalCaptureLoop(int fd, const PortalStream& stream, const ContentFilter& filter,
                    const StreamConfiguration& configuration, std::shared_ptr<PortalCapturePlatform::Fault> fault)
      : fault_(std::move(fault)),
        window_(filter.window.has_value()),
        intervalNs_(frameIntervalNs(configuration)),
        latest_(latestPicture(filter, configuration)) {
    // A window has no place on the screen that the portal tells.
    if (const auto& display = filter.display) {
      origin_ = {display->frame.x, display->frame.y};
      const Rect area = sourceArea(display->frame.width, display->frame.height, configuration.sourceRect);
      // Checked before the PipeWire stream exists, so nothing else owns the descriptor yet and it
      // has to be closed by hand.
      if (area.width < 1 || area.height < 1) {
        ::close(fd);
        throw StreamError(StreamFault::failedToStart, "The captured area is empty");
      }
    }
    try {
      // The rate is in whole pictures a second: an interval of 40,000,000 ns asks for 25. The
      // picture handler reaches into this object, while the lost handler holds its own share of
      // the fault record.
      pipewire_ = std::make_unique<PipeWireStream>(
          fd, stream.nodeID, int(1'000'000'000 / intervalNs_),
          PipeWireStream::Handlers{
              .picture = [this](const StreamPicture& picture) { latest_.receive(picture); },
              .lost = [fault = fault_](const std::string& why, bool gone) { fault->set(why, gone); }});
    } catch (const std::runtime_error& error) {
      throw StreamError(StreamFault::failedToStart, error.what());
    }
  }

  // Posts one sample per grid tick once a first picture has come: a complete one with a new
  // picture, an idle one without an image when nothing changed. Returns no error when stopped, and
  // the reason when the cast was lost.
  std::optional<StreamError> loop(const std::atomic<bool>& stop,
                                  const std::function<void(CaptureSample)>& post) override {
    FramePacer pacer(intervalNs_);
    bool delivered = false;
    while (true) {
      pacer.waitNext();
      if (stop) return std::nullopt;
      // Looked at before the picture is taken, so a picture still waiting when the cast is lost is
      // not posted.
      if (const auto lost = fault_->get()) {
        // Only a window can count as closed; a display whose source went away is reported as an
        // interrupted connection.
        if (window_ && lost->sourceGone) return StreamError(StreamFault::windowClosed, "The window is gone: " + lost->why);
        return StreamError(StreamFault::connectionInterrupted, "The screen cast ended: " + lost->why);
      }
      LatestPortalPicture::Taken taken = latest_.takeFresh();
      // Nothing to repeat before the first picture.
      if (!taken.picture && !delivered) continue;
      const Rect& source = taken.sourceRect;
      // The source area is relative to the display, so its origin is added: a display at x 1920
      // with a source x of 100 gives a screen x of 2020.
      CaptureSample sample{.info = {.status = taken.picture ? FrameStatus::complete : FrameStatus::idle,
                                    .screenRect = {origin_.x + source.x, origin_.y + source.y, source.width,
                                                   source.height},
                                    .contentRect = taken.contentRect}};
      // Has to read the picture before the next line moves it out; the status above depends on it
      // in the same way.
      delivered = delivered || taken.picture != nullptr;
      sample.image = std::move(taken.picture);
      post(std::move(sample));
    }
  }

 private:
  std::shared_ptr<PortalCapturePlatform::Fault> fault_;
  bool window_;
  Rect origin_;
  std::int64_t intervalNs_;
  LatestPortalPicture latest_;
  std::unique_ptr<PipeWireStream> pipewire_;  // last: it stops before the picture goes
};

}  // namespace

// Called from the portal session's thread and the PipeWire thread. One loss may bring on another,
// so the earliest reason is kept and later ones are dropped.
void PortalCapturePlatform::Fault::set(const std::string& why, bool sourceGone) {
  std::lock_guard lock(mutex_);
  if (!lost_) lost_ = Lost{why, sourceGone};
}

// Hands out a copy and leaves the record set, so a loss stays visible to every later call.
std::optional<PortalCapturePlatform::Fault::Lost> PortalCapturePlatform::Fault::get() {
  std::lock_guard lock(mutex_);
  return lost_;
}

PortalCapturePlatform::PortalCapturePlatform(PortalSource source, RestoreTokenStore store)
    : source_(source), store_(std::move(store)) {}

PortalCapturePlatform::~PortalCapturePlatform() = default;

// Tells only that a token is stored; whether the portal still honours it shows when the session
// starts.
bool PortalCapturePlatform::preflightScreenCaptureAccess() { return store_.load().has_value(); }

// Sets the lost handler before the start, as the session asks. A failure leaves as StreamError,
// with the portal's own words unless a window's grant went stale.
void PortalCapturePlatform::startSession() {
  const std::optional<std::string> token = store_.load();
  try {
    auto session = std::make_unique<PortalSession>();
    session->onLost([fault = fault_](const std::string& why, bool closed) { fault->set(why, closed); });
    // Without the pointer, as the X11 capture records.
    const bool window = source_ == PortalSource::window;
    grant_ = session->start({.source = source_, .showCursor = false, .restoreToken = token},
                            window ? kWindowStartSeconds : kScreenStartSeconds);
    // Kept only after a successful start: a refused session is destroyed and closed, and the next
    // listing of content tries again.
    session_ = std::move(session);
    // Also true when no token was stored before. When the portal returns none, the stored one
    // stays.
    if (grant_.restoreToken && grant_.restoreToken != token) store_.save(*grant_.restoreToken);
  } catch (const std::runtime_error& error) {
    // What a closed window's grant looks like: the portal waits at its dialog.
    const bool stale = source_ == PortalSource::window && dynamic_cast<const PortalTimeout*>(&error) != nullptr;
    throw StreamError(StreamFault::failedToStart,
                      std::string("Screen cast unavailable: ") + (stale ? kStaleWindow : error.what()));
  }
}

// Later calls list the same grant again without asking the portal. The id is the stream's position
// plus one, which createStream relies on.
ShareableContent PortalCapturePlatform::shareableContent(bool) {
  if (!session_) startSession();
  ShareableContent content;
  std::uint32_t id = 0;
  for (const PortalStream& stream : grant_.streams) {
    const Rect frame{double(stream.x), double(stream.y), double(stream.width), double(stream.height)};
    if (source_ == PortalSource::window) {
      content.windows.push_back({.windowID = ++id, .frame = frame, .onScreen = true});
    } else {
      content.displays.push_back({++id, frame});
    }
  }
  return content;
}

ContentFilter PortalCapturePlatform::displayFilter(const Display& display, const std::vector<RunningApplication>&) {
  return {.display = display, .contentRect = display.frame};
}

// The rectangle starts at 0, 0 because it is in the window's own space: an 800 by 600 window gives
// 0, 0, 800, 600.
ContentFilter PortalCapturePlatform::windowFilter(const Window& window) {
  return {.window = window, .contentRect = {0, 0, window.frame.width, window.frame.height}};
}

// A stored token for a window source answers without touching the bus. Otherwise a short-lived
// session reads what the portal offers; it makes no request, so no dialog can appear.
std::optional<std::string> PortalCapturePlatform::windowCaptureRefusal() const {
  if (source_ == PortalSource::window && store_.load()) return std::nullopt;
  try {
    if (!PortalSession().offersWindows()) return std::string(kRefusal) + "the screen cast portal offers no windows";
  } catch (const PortalError& error) {
    return kRefusal + std::string(error.what());
  }
  return std::string(kRefusal) + "no window granted (--request-window-recording grants one)";
}

std::uint32_t PortalCapturePlatform::makeTestWindow() {
  throw CaptureError(std::string(kRefusal) + "the self-test window is an X11 window");
}

std::unique_ptr<CaptureStream> PortalCapturePlatform::createStream(const ContentFilter& filter,
                                                                   const StreamConfiguration& configuration,
                                                                   StreamOutput& delegate) {
  // Id 0 stands for a filter that names nothing. With two granted streams, 1 and 2 pass the check
  // below and 0 and 3 are refused.
  const std::uint32_t id = filter.window ? filter.window->windowID : filter.display ? filter.display->displayID : 0;
  if (!session_ || id < 1 || id > grant_.streams.size()) {
    throw StreamError(StreamFault::failedToStart, "The filter names no source of the screen cast");
  }
  const PortalStream stream = grant_.streams.at(id - 1);
  // The stream and settings are captured by copy, but the session is reached through `this`, so
  // the platform must still exist when the function runs. Each run opens its own PipeWire
  // connection, which the loop takes over.
  return std::make_unique<ThreadedCaptureStream>(
      [this, stream, filter, configuration]() -> std::unique_ptr<CaptureLoop> {
        int fd = -1;
        try {
          fd = session_->openPipeWireRemote();
        } catch (const PortalError& error) {
          throw StreamError(StreamFault::failedToStart, error.what());
        }
        return std::make_unique<PortalCaptureLoop>(fd, stream, filter, configuration, fault_);
      },
      delegate);
}

}  // namespace tovek
