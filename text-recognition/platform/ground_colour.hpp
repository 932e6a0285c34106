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

// The colour of the ground under every pixel, taken from the regions of
// uniform colour around it: bars, buttons, chips, highlighted rows, pages and
// gradients, each a region of pixels joined by small steps of colour, wide
// enough somewhere to hold a square no text stroke fills. A pixel of such a
// region is its own ground; a text pixel takes the colour of the nearest
// region pixel off the region's edge (not the faint edge of a stroke that
// joined it); a pixel on the border of two regions whose colour lies between
// theirs (the anti-aliased or colour-fringed edge of a button) is its own
// ground too, so that the edges of elements do not come out as ink. Pixels
// far from every region (pictures, textures) take `fallback`, the median
// ground of groundColour, computed only when needed.
RgbPicture groundOfRegions(const RgbPicture& picture, int fallbackAcross, int fallbackDown);

}  // namespace tovek::recognition
