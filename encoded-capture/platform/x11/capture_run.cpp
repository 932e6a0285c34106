/*
 * Captures an X11 display or window on a fixed frame grid. The constructor checks the
 * configuration, sets up a buffer pool, connects, and picks one of three frame sources to fit the
 * filter. On each tick loop() calls nextSample(), which feeds waiting X events to the source,
 * paints into a pooled buffer if something changed, and adds I420 planes for the encoder. Lost
 * connections and closed windows end the loop with an error, while a missing buffer costs only
 * that tick.
 */
#include "platform/x11/capture_run.hpp"

#include <algorithm>
#include <set>

#include "platform/i420_conversion.hpp"
#include "platform/posix/frame_grid.hpp"
#include "platform/x11/composed_display_source.hpp"
#include "platform/x11/damage_watch.hpp"
#include "platform/x11/display_source.hpp"
#include "platform/x11/image_grabber.hpp"
#include "platform/x11/shared_pixels.hpp"
#include "platform/x11/window_source.hpp"

namespace tovek::x11 {

namespace {

[[noreturn]] void refuse(const std::string& why) {
  throw StreamError(StreamFault::failedToStart, why);
}

void checkConfiguration(const StreamConfiguration& configuration) {
  if (configuration.width < 1 || configuration.height < 1 || configuration.width > 16384 ||
      configuration.height > 16384) {
    refuse("The output size is out of range");
  }
  if (configuration.fps < 1) refuse("The frame rate must be at least 1");
  if (configuration.queueDepth < 1) refuse("The queue depth must be at least 1");
}

Connection connectOrRefuse(int& screenNumber) {
  Connection connection = connectToServer(nullptr, &screenNumber);
  if (!connection) {
    throw StreamError(StreamFault::connectionInterrupted, "Cannot connect to the X server");
  }
  return connection;
}

// Checks what the server offers before building a source, so an unsupported server is refused with
// a plain reason. Composite and Render are demanded only for windows and for displays with
// excluded applications; a plain display does without them.
std::unique_ptr<FrameSource> makeSource(xcb_connection_t* connection, const xcb_screen_t& screen,
                                        const ContentFilter& filter,
                                        const StreamConfiguration& configuration) {
  if (!initDamageAndFixes(connection)) refuse("The X server lacks Damage or XFixes");
  if (!hasFourBytePixels(connection, screen.root_depth)) refuse("The X server's pixel layout is not 32-bit");
  const bool composes = filter.window || !filter.excludedApplications.empty();
  if (composes && !initCompositeAndRender(connection)) refuse("The X server lacks Composite or Render");
  // A window takes precedence: if the filter names a display as well, that is not looked at.
  if (filter.window) return std::make_unique<WindowSource>(connection, screen.root, filter.window->windowID);
  if (!filter.display) refuse("The filter names neither a display nor a window");

  const Rect screenArea{0, 0, double(screen.width_in_pixels), double(screen.height_in_pixels)};
  // captureArea() is applied twice: to the X screen with the display's frame, then to that result
  // with the configured sourceRect. A final area less than one pixel wide or high is refused.
  const Rect monitor = captureArea(screenArea, Rect{filter.display->frame.x, filter.display->frame.y,
                                                    filter.display->frame.width,
                                                    filter.display->frame.height});
  const Rect area = captureArea(monitor, configuration.sourceRect);
  if (area.width < 1 || area.height < 1) refuse("The captured area is empty");
  if (filter.excludedApplications.empty()) return std::make_unique<DisplaySource>(connection, screen.root, area);
  // A set, so that several entries with the same process ID count once.
  std::set<std::int32_t> excluded;
  for (const RunningApplication& application : filter.excludedApplications) excluded.insert(application.processID);
  return std::make_unique<ComposedDisplaySource>(connection, screen, area, std::move(excluded));
}

}  // namespace

CaptureRun::CaptureRun(const ContentFilter& filter, const StreamConfiguration& configuration)
    : width_(std::int32_t(configuration.width)),
      height_(std::int32_t(configuration.height)),
      intervalNs_(frameIntervalNs(configuration)) {
  // Comes before the pool, which is built from the size and queue depth checked here.
  checkConfiguration(configuration);
  pool_ = std::make_unique<FramePool>(
      [width = width_, height = height_] {
        std::unique_ptr<PixelBuffer> buffer = makeGrabbablePixelBuffer(width, height);
        buffer->i420 = std::make_unique<I420Picture>(width, height);
        return buffer;
      },
      configuration.queueDepth);
  int screenNumber = 0;
  connection_ = connectOrRefuse(screenNumber);
  const xcb_screen_t* screen = screenOf(connection_.get(), screenNumber);
  if (screen == nullptr) refuse("The X server has no such screen");
  source_ = makeSource(connection_.get(), *screen, filter, configuration);
  // XCB buffers requests, so those made while building the source are sent now; a connection that
  // has failed by then is reported here instead of at the first tick.
  xcb_flush(connection_.get());
  if (xcb_connection_has_error(connection_.get()) != 0) {
    throw StreamError(StreamFault::connectionInterrupted, "The connection to the X server was lost");
  }
}

CaptureRun::~CaptureRun() {
  // The source works through the raw connection pointer and must go while the connection is open.
  // The flush then sends any requests still in the buffer.
  source_.reset();
  if (connection_) xcb_flush(connection_.get());
}

// Returns nothing both when the source has closed and when no buffer is free; loop() tells the two
// apart by asking closed() itself.
std::optional<CaptureSample> CaptureRun::nextSample() {
  // All waiting events are handled before closed() and changed() are asked, so one tick covers
  // everything that arrived since the last.
  while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())}) {
    source_->handle(*event);  // errors of requests made without a check land here too
  }
  if (source_->closed()) return std::nullopt;
  const Rect screenRect = source_->screenRect();
  // Without a free buffer the frame is dropped whole, and the damage stays
  // for the next one.
  std::shared_ptr<PixelBuffer> buffer = pool_->acquire();
  if (!buffer) return std::nullopt;
  // The first frame is painted even without damage, as a still screen would otherwise never give a
  // picture. delivered_ is set only after a successful paint, so a failed first attempt is
  // repeated on the next tick.
  const bool fresh = source_->changed() || !delivered_;
  std::optional<Rect> content = fresh ? source_->paint(*buffer) : std::nullopt;
  // Converted here, beside the encoder rather than before it on its thread.
  // A buffer whose planes failed once goes on without them; the encoder converts.
  if (content && buffer->i420 && convertToI420(*buffer, *buffer->i420) != 0) buffer->i420.reset();

  // If nothing was painted the sample is idle, carries no image, and takes its content rectangle
  // from the source for the output size.
  CaptureSample sample{.info = {.status = content ? FrameStatus::complete : FrameStatus::idle,
                                .screenRect = screenRect,
                                .contentRect = content.value_or(source_->contentRect(width_, height_))}};
  if (content) {
    sample.image = std::move(buffer);
    delivered_ = true;
  }
  return sample;
}

std::optional<StreamError> CaptureRun::loop(const std::atomic<bool>& stop,
                                              const std::function<void(CaptureSample)>& post) {
  FramePacer pacer(intervalNs_);
  while (true) {
    pacer.waitNext();
    if (stop) return std::nullopt;
    std::optional<CaptureSample> sample = nextSample();
    // Tested before closed() and before posting: a sample from a tick in which the connection
    // broke is discarded, and the lost connection is the error reported.
    if (xcb_connection_has_error(connection_.get()) != 0) {
      return StreamError(StreamFault::connectionInterrupted, "The connection to the X server was lost");
    }
    if (source_->closed()) {
      return StreamError(StreamFault::windowClosed, "The captured window was closed");
    }
    // No sample here means no buffer was free; the loop just goes on to the next tick.
    if (sample) post(std::move(*sample));
  }
}

}  // namespace tovek::x11
