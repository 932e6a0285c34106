// The colour of the ground under every pixel of an sRGB picture.
#pragma once

#include "platform/vips_image.hpp"

namespace tovek::recognition {

// The median of each colour channel down a column of `down` pixels, then of
// that along a row of `across` pixels and down the column again, centred on
// each pixel (edges repeated outwards). A rectangle of one colour wider than
// half the row and taller than half the column, with its text inside a
// margin, gets its own colour right up to its edges and corners, and text
// strokes, which rarely fill half of a row or column, disappear.
// Both sizes must be odd.
RgbPicture groundColour(const RgbPicture& picture, int across, int down);

}  // namespace tovek::recognition
