// Moves grabbed pixels into an output picture: stretched to fill it (display
// captures, whose aspect the front end has checked) or fitted into it with the
// aspect kept, at the top-left corner, the rest black (window captures).
#pragma once

#include <cstdint>

#include "platform/capture.hpp"
#include "platform/pixel_buffer.hpp"

namespace tovek {

// 32-bit BGRA pixels that somebody else owns.
struct PixelView {
  const std::uint8_t* data = nullptr;
  std::int32_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Copies when the sizes agree, scales otherwise.
void fillFrame(const PixelView& source, PixelBuffer& out);

// Where a picture of `source` size lands when fitted into `out` size.
Rect fittedRect(double sourceWidth, double sourceHeight, double outWidth, double outHeight);

// Returns the content rectangle: where the picture lies in `out`.
Rect fitFrame(const PixelView& source, PixelBuffer& out);

}  // namespace tovek
