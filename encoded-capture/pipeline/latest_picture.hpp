// The newest complete picture of the capture stream, which every tick encodes
// until a newer one replaces it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pixel_buffer.hpp"

namespace tovek {

class LatestPicture {
 public:
  // Keeps `image`, taken in at host time `atUs`; true for the stream's first
  // picture, which makes the capture ready.
  bool keep(std::shared_ptr<const PixelBuffer> image, std::int64_t atUs) {
    image_ = std::move(image);
    lastFrameUs_ = atUs;
    return !std::exchange(ready_, true);
  }
  // Lets the picture go back to the stream's pool; ready stays.
  void release() { image_.reset(); }

  bool ready() const { return ready_; }
  const PixelBuffer* image() const { return image_.get(); }
  // Host time the newest picture came in; 0 before the first.
  std::int64_t lastFrameUs() const { return lastFrameUs_; }

 private:
  std::shared_ptr<const PixelBuffer> image_;
  std::int64_t lastFrameUs_ = 0;
  bool ready_ = false;
};

}  // namespace tovek
