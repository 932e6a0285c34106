// A captured picture: 32-bit BGRA pixels, rows packed without padding.
#pragma once

#include <cstdint>
#include <vector>

namespace tovek {

struct PixelBuffer {
  PixelBuffer(std::int32_t w, std::int32_t h)
      : width(w), height(h), bgra(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {}
  std::int32_t stride() const { return width * 4; }

  std::int32_t width;
  std::int32_t height;
  std::vector<std::uint8_t> bgra;
};

}  // namespace tovek
