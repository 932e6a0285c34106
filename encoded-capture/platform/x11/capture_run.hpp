// One run of a capture stream, from start to stop, on the stream's thread:
// its own X connection, what it captures, its pixel buffers and its pacing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "platform/capture.hpp"
#include "platform/picture/frame_pool.hpp"
#include "platform/threaded_capture_stream.hpp"
#include "platform/x11/frame_source.hpp"
#include "platform/x11/xcb_owners.hpp"

namespace tovek::x11 {

class CaptureRun final : public CaptureLoop {
 public:
  // Connects and sets up every X resource; raises StreamError when it
  // cannot (window-closed code when the window is already gone).
  CaptureRun(const ContentFilter& filter, const StreamConfiguration& configuration);
  ~CaptureRun() override;
  CaptureRun(const CaptureRun&) = delete;
  CaptureRun& operator=(const CaptureRun&) = delete;

  // Hands out samples, one per frame interval at most, until `stop` is set
  // (then none) or a fault ends the run (then that fault).
  std::optional<StreamError> loop(const std::atomic<bool>& stop,
                                  const std::function<void(CaptureSample)>& post) override;

 private:
  std::optional<CaptureSample> nextSample();

  Connection connection_;  // outlives everything made on it
  std::unique_ptr<FrameSource> source_;
  std::unique_ptr<FramePool> pool_;
  std::int32_t width_;
  std::int32_t height_;
  std::int64_t intervalNs_;
  bool delivered_ = false;  // a complete sample went out
};

}  // namespace tovek::x11
