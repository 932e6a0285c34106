#include "platform/wayland/portal_capture_platform.hpp"

#include <unistd.h>

#include "platform/posix/frame_grid.hpp"
#include "platform/threaded_capture_stream.hpp"
#include "platform/wayland/latest_portal_picture.hpp"
#include "platform/wayland/pipewire_stream.hpp"

namespace tovek {

namespace {

// One screen cast run: the PipeWire stream fills the latest picture on its
// thread; this loop hands it out on the frame grid, as the X11 run does.
class PortalCaptureLoop final : public CaptureLoop {
 public:
  PortalCaptureLoop(int fd, const PortalStream& stream, const ContentFilter& filter,
                    const StreamConfiguration& configuration, std::shared_ptr<PortalCapturePlatform::Fault> fault)
      : fault_(std::move(fault)),
        display_(filter.display->frame),
        width_(std::int32_t(configuration.width)),
        height_(std::int32_t(configuration.height)),
        intervalNs_(frameIntervalNs(configuration)),
        latest_(width_, height_, std::max(1, configuration.queueDepth), display_.width, display_.height,
                configuration.sourceRect) {
    if (latest_.screenRect().width < 1 || latest_.screenRect().height < 1) {
      ::close(fd);
      throw StreamError(StreamFault::failedToStart, "The captured area is empty");
    }
    try {
      pipewire_ = std::make_unique<PipeWireStream>(
          fd, stream.nodeID, int(1'000'000'000 / intervalNs_),
          PipeWireStream::Handlers{.picture = [this](const StreamPicture& picture) { latest_.receive(picture); },
                                   .lost = [fault = fault_](const std::string& why) { fault->set(why); }});
    } catch (const std::runtime_error& error) {
      throw StreamError(StreamFault::failedToStart, error.what());
    }
  }

  std::optional<StreamError> loop(const std::atomic<bool>& stop,
                                  const std::function<void(CaptureSample)>& post) override {
    FramePacer pacer(intervalNs_);
    const Rect area = latest_.screenRect();
    const Rect screenRect{display_.x + area.x, display_.y + area.y, area.width, area.height};
    const Rect content{0, 0, double(width_), double(height_)};
    bool delivered = false;
    while (true) {
      pacer.waitNext();
      if (stop) return std::nullopt;
      if (const auto why = fault_->get()) {
        return StreamError(StreamFault::connectionInterrupted, "The screen cast ended: " + *why);
      }
      std::shared_ptr<PixelBuffer> picture = latest_.takeFresh();
      // Nothing to repeat before the first picture.
      if (!picture && !delivered) continue;
      CaptureSample sample{.info = {.status = picture ? FrameStatus::complete : FrameStatus::idle,
                                    .screenRect = screenRect,
                                    .contentRect = content}};
      delivered = delivered || picture != nullptr;
      sample.image = std::move(picture);
      post(std::move(sample));
    }
  }

 private:
  std::shared_ptr<PortalCapturePlatform::Fault> fault_;
  Rect display_;
  std::int32_t width_;
  std::int32_t height_;
  std::int64_t intervalNs_;
  LatestPortalPicture latest_;
  std::unique_ptr<PipeWireStream> pipewire_;  // last: it stops before the picture goes
};

}  // namespace

void PortalCapturePlatform::Fault::set(const std::string& reason) {
  std::lock_guard lock(mutex);
  if (!why) why = reason;
}

std::optional<std::string> PortalCapturePlatform::Fault::get() {
  std::lock_guard lock(mutex);
  return why;
}

PortalCapturePlatform::PortalCapturePlatform(RestoreTokenStore store) : store_(std::move(store)) {}

PortalCapturePlatform::~PortalCapturePlatform() = default;

bool PortalCapturePlatform::preflightScreenCaptureAccess() { return store_.load().has_value(); }

void PortalCapturePlatform::startSession() {
  const std::optional<std::string> token = store_.load();
  try {
    auto session = std::make_unique<PortalSession>();
    session->onLost([fault = fault_](const std::string& why) { fault->set(why); });
    grant_ = session->start({.showCursor = false, .restoreToken = token});
    session_ = std::move(session);
    if (grant_.restoreToken && grant_.restoreToken != token) store_.save(*grant_.restoreToken);
  } catch (const std::runtime_error& error) {
    throw StreamError(StreamFault::failedToStart, std::string("Screen cast unavailable: ") + error.what());
  }
}

ShareableContent PortalCapturePlatform::shareableContent(bool) {
  // Without the pointer, as the X11 capture records.
  if (!session_) startSession();
  ShareableContent content;
  std::uint32_t displayID = 0;
  for (const PortalStream& stream : grant_.streams) {
    content.displays.push_back({++displayID, Rect{double(stream.x), double(stream.y), double(stream.width),
                                                  double(stream.height)}});
  }
  return content;
}

ContentFilter PortalCapturePlatform::displayFilter(const Display& display, const std::vector<RunningApplication>&) {
  return {.display = display, .contentRect = display.frame};
}

std::optional<std::string> PortalCapturePlatform::windowCaptureRefusal() const {
  return "Window capture unavailable on Wayland: the screen cast portal has no window ids";
}

ContentFilter PortalCapturePlatform::windowFilter(const Window&) {
  throw StreamError(StreamFault::failedToStart, *windowCaptureRefusal());
}

std::uint32_t PortalCapturePlatform::makeTestWindow() {
  throw StreamError(StreamFault::failedToStart, *windowCaptureRefusal());
}

std::unique_ptr<CaptureStream> PortalCapturePlatform::createStream(const ContentFilter& filter,
                                                                   const StreamConfiguration& configuration,
                                                                   StreamOutput& delegate) {
  if (!session_ || !filter.display || filter.display->displayID < 1 ||
      filter.display->displayID > grant_.streams.size()) {
    throw StreamError(StreamFault::failedToStart, "The filter names no display of the screen cast");
  }
  const PortalStream stream = grant_.streams.at(filter.display->displayID - 1);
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
