// Screen-like BGRA pictures for encoder tests and benchmarks: a static
// desktop, window areas full of text-like glyphs, a line that is being typed,
// and a moving picture region.
#pragma once

#include <cstdint>

#include "platform/pixel_buffer.hpp"

namespace tovek::testing {

class SyntheticScreen {
 public:
  SyntheticScreen(std::int32_t width, std::int32_t height);
  // Draws picture `index` of the sequence into `target` (of the same size).
  void draw(std::int64_t index, PixelBuffer& target) const;

 private:
  PixelBuffer background_;
};

}  // namespace tovek::testing
