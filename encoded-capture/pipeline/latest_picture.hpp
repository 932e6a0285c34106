// The newest complete picture of the capture stream, which every tick encodes
// until a newer one replaces it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/compression.hpp"
#include "platform/pixel_buffer.hpp"

namespace tovek {

class LatestPicture {
 public:
  // Keeps `image`, taken in at host time `atUs`; true for the stream's first
  // picture, which makes the capture ready.
  bool keep(std::shared_ptr<const PixelBuffer> image, std::int64_t atUs) {
    image_ = std::move(image);
    lastFrameUs_ = atUs;
    changed_ = true;
    return !std::exchange(ready_, true);
  }
  // Lets the picture go back to the stream's pool; ready stays.
  void release() { image_.reset(); }

  // Whether the picture changed since the last call: a tick that encodes
  // the same picture again lets the encoder repeat its frame cheaply.
  PictureChange takeChange() {
    return std::exchange(changed_, false) ? PictureChange::changed : PictureChange::unchanged;
  }

  bool ready() const { return ready_; }
  const PixelBuffer* image() const { return image_.get(); }
  // Host time the newest picture came in; 0 before the first.
  std::int64_t lastFrameUs() const { return lastFrameUs_; }

 private:
  std::shared_ptr<const PixelBuffer> image_;
  std::int64_t lastFrameUs_ = 0;
  bool ready_ = false;
  bool changed_ = false;
};

}  // namespace tovek
