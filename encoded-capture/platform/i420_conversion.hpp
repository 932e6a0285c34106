// Captured BGRA pictures turned into the 4:2:0 planes the H.264 encoder reads.
#pragma once

#include "platform/i420_picture.hpp"
#include "platform/pixel_buffer.hpp"

namespace tovek {

// Converts with the BT.601 limited-range matrix (what the stream's colour
// description declares). Both pictures must have the same size. The lower
// half of the rows is converted on a second thread. Returns 0 or the
// converter's non-zero status.
int convertToI420(const PixelBuffer& source, I420Picture& target);

}  // namespace tovek
