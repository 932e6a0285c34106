// How far the changed part of a picture moved up or down since the picture
// before: scrolling, the commonest motion on a screen, and one that x264's
// usual motion search misses once it is longer than 16 rows.
#pragma once

#include <cstdint>
#include <vector>

namespace tovek {

// The longest shift looked for, in rows.
constexpr int kMaxVerticalShift = 64;

// The distance d (0 < |d| <= kMaxVerticalShift) for which rows of the
// changed macroblocks of `now` stand d rows lower in `before`, the same
// columns (positive when the content moved up); 0 when no such distance
// stands out. Luma planes of `width` × `height`, rows packed; `unchanged`
// flags each 16 × 16 macroblock in raster order, 1 where it is unchanged.
int verticalShift(const std::uint8_t* before, const std::uint8_t* now, std::int32_t width, std::int32_t height,
                  const std::vector<std::uint8_t>& unchanged);

}  // namespace tovek
