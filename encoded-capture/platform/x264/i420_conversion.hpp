// Captured BGRA pictures turned into the 4:2:0 planes the H.264 encoder reads.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pixel_buffer.hpp"

namespace tovek {

// One picture in I420: a full-size luma plane and two chroma planes of half
// the width and height (rounded up), rows packed without padding.
struct I420Picture {
  I420Picture(std::int32_t w, std::int32_t h);
  std::int32_t chromaWidth() const { return (width + 1) / 2; }

  std::int32_t width;
  std::int32_t height;
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> u;
  std::vector<std::uint8_t> v;
};

// Converts with the BT.601 limited-range matrix (what the stream's colour
// description declares). Both pictures must have the same size. The lower
// half of the rows is converted on a second thread. Returns 0 or the
// converter's non-zero status.
int convertToI420(const PixelBuffer& source, I420Picture& target);

}  // namespace tovek
