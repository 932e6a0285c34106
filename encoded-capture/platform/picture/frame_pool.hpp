// A fixed number of equally sized pixel buffers that are reused: a buffer
// comes back to the pool when the last reference to it goes, wherever that
// happens, also after the pool itself is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pixel_buffer.hpp"

namespace tovek {

class FramePool {
 public:
  using Maker = std::function<std::unique_ptr<PixelBuffer>()>;
  // Makes all `capacity` buffers now, so that none is made (and its memory
  // touched for the first time) during a take.
  FramePool(const Maker& make, int capacity);

  // A buffer for one picture, or null while `capacity` buffers are in use.
  std::shared_ptr<PixelBuffer> acquire();

 private:
  struct Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<PixelBuffer>> free;
  };
  std::shared_ptr<Shelf> shelf_;
};

}  // namespace tovek
