// The newest picture of a PipeWire stream in the output's size: each one
// that arrives is cut to the source rectangle, scaled into the output size
// (also after the stream changed size), put in BGRA order and converted to
// I420 on the PipeWire thread, then waits for the capture thread to take it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/capture.hpp"
#include "platform/picture/frame_pool.hpp"
#include "platform/pixel_buffer.hpp"
#include "platform/wayland/pipewire_stream.hpp"

namespace tovek {

class LatestPortalPicture {
 public:
  // `displayWidth` × `displayHeight` is the display's size in points;
  // `sourceRect`, in points relative to it, selects part of it. `depth`
  // output buffers are made now.
  LatestPortalPicture(std::int32_t width, std::int32_t height, int depth, double displayWidth, double displayHeight,
                std::optional<Rect> sourceRect);

  // On the PipeWire thread. Without a free buffer the picture is dropped and
  // the previous fresh one, if any, stays.
  void receive(const StreamPicture& picture);
  // The picture received since the previous call; null when there is none.
  std::shared_ptr<PixelBuffer> takeFresh();
  // The captured area of the display, in points.
  Rect screenRect() const { return area_; }

 private:
  std::int32_t width_;
  std::int32_t height_;
  double displayWidth_;
  double displayHeight_;
  Rect area_;
  FramePool pool_;
  std::mutex mutex_;
  std::shared_ptr<PixelBuffer> fresh_;
};

// The part of a `displayWidth` × `displayHeight` display that `sourceRect`
// selects, in whole points, cut to the display; all of it without one.
Rect sourceArea(double displayWidth, double displayHeight, const std::optional<Rect>& sourceRect);

}  // namespace tovek
