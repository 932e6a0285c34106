// What a recognition run accepts at most, checked before the work it bounds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovek::recognition {

// Standard input is refused as soon as it passes this size.
inline constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

// Pixels of a raster image, from its header: an 8K screen (7680 × 4320) fits.
inline constexpr std::int64_t kMaxRasterPixels = std::int64_t{1} << 25;

// Pixels a vector image (SVG) may be rendered to, a 4K screen (3840 × 2160):
// rendering costs far more per pixel than decoding, and a filter can make
// even this take longer than the run's time ceiling.
inline constexpr std::int64_t kMaxVectorPixels = std::int64_t{1} << 23;

// Tesseract's coordinates are 16-bit: no side of the picture it reads may be
// longer than this.
inline constexpr std::int64_t kMaxSide = 32767;

}  // namespace tovek::recognition
