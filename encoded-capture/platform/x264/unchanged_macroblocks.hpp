// Which 16 × 16 macroblocks of a picture are identical to the same ones of
// the picture before it, so that the encoder can skip them without analysis.
#pragma once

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

 private:
  std::optional<I420Picture> previous_;  // the last picture given, from the first on
  std::int32_t columns_;
  std::int32_t rows_;
  std::vector<std::uint8_t> flags_;
};

}  // namespace tovek
