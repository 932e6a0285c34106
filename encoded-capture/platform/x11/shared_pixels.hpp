// Pixel buffers in System V shared memory, which the X server can grab into
// directly (MIT-SHM), sparing a copy of every picture.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pixel_buffer.hpp"

namespace tovek::x11 {

// A zeroed buffer in a fresh segment, or null when the system refuses one.
// The segment is marked for removal at once, so it goes with its last user
// even when this process dies.
std::unique_ptr<PixelBuffer> makeSharedPixelBuffer(std::int32_t width, std::int32_t height);

// A shared buffer where the system allows it, a private one otherwise.
std::unique_ptr<PixelBuffer> makeGrabbablePixelBuffer(std::int32_t width, std::int32_t height);

}  // namespace tovek::x11
