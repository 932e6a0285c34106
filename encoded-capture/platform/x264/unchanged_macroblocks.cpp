#include "platform/x264/unchanged_macroblocks.hpp"

#include <algorithm>
#include <cstring>

namespace tovek {

namespace {

// True when the block of `size` × `size` at (x, y), clipped to the plane,
// is the same in both planes.
bool sameBlock(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::int32_t stride,
               std::int32_t rows, std::int32_t x, std::int32_t y, std::int32_t size) {
  const std::int32_t width = std::min(size, stride - x);
  const std::int32_t end = std::min(y + size, rows);
  for (std::int32_t row = y; row < end; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x);
    if (std::memcmp(a.data() + at, b.data() + at, static_cast<std::size_t>(width)) != 0) return false;
  }
  return true;
}

}  // namespace

UnchangedMacroblocks::UnchangedMacroblocks(std::int32_t width, std::int32_t height)
    : previous_(width, height),
      columns_((width + 15) / 16),
      rows_((height + 15) / 16),
      flags_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

const std::vector<std::uint8_t>& UnchangedMacroblocks::compare(const I420Picture& picture) {
  const std::int32_t chromaRows = (picture.height + 1) / 2;
  for (std::int32_t row = 0; row < rows_; ++row) {
    for (std::int32_t column = 0; column < columns_; ++column) {
      const std::int32_t x = column * 16, y = row * 16;
      flags_[static_cast<std::size_t>(row * columns_ + column)] =
          havePrevious_ && sameBlock(picture.y, previous_.y, picture.width, picture.height, x, y, 16) &&
          sameBlock(picture.u, previous_.u, picture.chromaWidth(), chromaRows, x / 2, y / 2, 8) &&
          sameBlock(picture.v, previous_.v, picture.chromaWidth(), chromaRows, x / 2, y / 2, 8);
    }
  }
  previous_.y = picture.y;
  previous_.u = picture.u;
  previous_.v = picture.v;
  havePrevious_ = true;
  return flags_;
}

}  // namespace tovek
