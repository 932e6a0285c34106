// A fixed number of equally sized pixel buffers that are reused: a buffer
// comes back to the pool when the last reference to it goes, wherever that
// happens, also after the pool itself is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pixel_buffer.hpp"

namespace tovek::x11 {

class FramePool {
 public:
  FramePool(std::int32_t width, std::int32_t height, int capacity);

  // A buffer for one picture, or null while `capacity` buffers are in use.
  std::shared_ptr<PixelBuffer> acquire();

 private:
  struct Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<PixelBuffer>> free;
    int made = 0;
  };
  std::shared_ptr<Shelf> shelf_;
  std::int32_t width_;
  std::int32_t height_;
  int capacity_;
};

}  // namespace tovek::x11
