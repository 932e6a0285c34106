// A picture in the 4:2:0 planes the H.264 encoder reads.
#pragma once

#include <cstdint>
#include <vector>

namespace tovek {

// A full-size luma plane and two chroma planes of half the width and height
// (rounded up), rows packed without padding, all zeroed at first.
struct I420Picture {
  I420Picture(std::int32_t w, std::int32_t h);
  std::int32_t chromaWidth() const { return (width + 1) / 2; }

  std::int32_t width;
  std::int32_t height;
  std::vector<std::uint8_t> y;
  std::vector<std::uint8_t> u;
  std::vector<std::uint8_t> v;
};

}  // namespace tovek
