/*
 * Lends out buffers made in advance, through shared pointers whose deleter puts each buffer back
 * on a mutex-guarded shelf, or frees it once the shelf is gone.
 */
#include "platform/picture/frame_pool.hpp"

namespace tovek {

FramePool::FramePool(const Maker& make, int capacity) : shelf_(std::make_shared<Shelf>()) {
  for (int i = 0; i < capacity; ++i) shelf_->free.push_back(make());
}

std::shared_ptr<PixelBuffer> FramePool::acquire() {
  std::unique_ptr<PixelBuffer> buffer;
  {
    std::lock_guard lock(shelf_->mutex);
    if (shelf_->free.empty()) return nullptr;
    buffer = std::move(shelf_->free.back());
    shelf_->free.pop_back();
  }
  // A strong reference here would keep the shelf and its idle buffers alive for as long as a
  // buffer is out.
  std::weak_ptr<Shelf> home = shelf_;
  return {buffer.release(), [home](PixelBuffer* returned) {
            std::unique_ptr<PixelBuffer> owned(returned);
            if (auto shelf = home.lock()) {
              std::lock_guard lock(shelf->mutex);
              shelf->free.push_back(std::move(owned));
            }
          }};
}

}  // namespace tovek
