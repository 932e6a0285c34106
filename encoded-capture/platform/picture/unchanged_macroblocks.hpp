// Which 16 × 16 macroblocks of a picture are identical to the same ones of
// the picture before it, so that the encoder can skip them without analysis,
// and whether the others scrolled, so that it can search far enough.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/i420_picture.hpp"

namespace tovek {

class UnchangedMacroblocks {
 public:
  UnchangedMacroblocks(std::int32_t width, std::int32_t height);

  // One flag per macroblock in raster order, 1 where `picture` equals the
  // previous picture given; all 0 for the first. Keeps a copy of `picture`.
  const std::vector<std::uint8_t>& compare(const I420Picture& picture);
  // How far the changed macroblocks of the last picture compared moved up
  // (positive) or down, in rows; 0 when they did not scroll (verticalShift).
  int shift() const { return shift_; }

 private:
  std::optional<I420Picture> previous_;  // the last picture given, from the first on
  std::int32_t columns_;
  std::int32_t rows_;
  std::vector<std::uint8_t> flags_;
  int shift_ = 0;
  std::array<std::vector<std::int32_t>, 3> differing_;  // rows of Y, U and V that differ, during compare
};

}  // namespace tovek
