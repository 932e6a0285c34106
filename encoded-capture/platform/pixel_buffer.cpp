/*
 * Sets up the pixel view over memory that is either allocated here or handed in with its owner.
 */
#include "platform/pixel_buffer.hpp"

namespace tovek {

PixelBuffer::PixelBuffer(std::int32_t w, std::int32_t h) : width(w), height(h) {
  std::shared_ptr<std::uint8_t[]> pixels(new std::uint8_t[bytesFor(w, h)]());
  bgra = {pixels.get(), bytesFor(w, h)};
  // The array's deleter moves along with the pointer, and the pixels stay where the span points.
  owner_ = std::move(pixels);
}

PixelBuffer::PixelBuffer(std::int32_t w, std::int32_t h, std::shared_ptr<void> owner,
                         std::uint8_t* memory, int segmentID)
    : width(w), height(h), bgra(memory, bytesFor(w, h)), sharedMemoryID(segmentID), owner_(std::move(owner)) {}

}  // namespace tovek
