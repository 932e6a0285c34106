// The newest picture of a PipeWire stream in the output's size: each one
// that arrives is cut to the source rectangle and scaled into the output
// size (a display's area, stretched), or scaled to fit it with its aspect
// kept (a window's picture), also after the picture changed size; put in
// BGRA order and converted to I420 on the PipeWire thread, it then waits
// for the capture thread to take it.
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
  // A display's pictures: `displayWidth` × `displayHeight` is the display's
  // size in points; `sourceRect`, in points relative to it, selects part of
  // it. `depth` output buffers are made now.
  LatestPortalPicture(std::int32_t width, std::int32_t height, int depth, double displayWidth, double displayHeight,
                      std::optional<Rect> sourceRect);
  // A window's pictures: the producer's crop is the window, fitted into
  // the output at its top-left corner, the rest black.
  LatestPortalPicture(std::int32_t width, std::int32_t height, int depth);

  // On the PipeWire thread. Without a free buffer the picture is dropped and
  // the previous fresh one, if any, stays.
  void receive(const StreamPicture& picture);

  struct Taken {
    std::shared_ptr<PixelBuffer> picture;  // received since the previous call; null when none
    // Of the newest picture received, taken now or before: the captured
    // area (of a display, in its points; of a window, its size at the
    // origin) and where its picture lies in the output.
    Rect sourceRect;
    Rect contentRect;
  };
  Taken takeFresh();

 private:
  std::int32_t width_;
  std::int32_t height_;
  bool fitted_;
  double displayWidth_ = 0;
  double displayHeight_ = 0;
  Rect area_;
  FramePool pool_;
  std::mutex mutex_;
  std::shared_ptr<PixelBuffer> fresh_;
  Rect freshSource_;
  Rect freshContent_;
};

// The part of a `displayWidth` × `displayHeight` display that `sourceRect`
// selects, in whole points, cut to the display; all of it without one.
Rect sourceArea(double displayWidth, double displayHeight, const std::optional<Rect>& sourceRect);

}  // namespace tovek
