// The ink of a dark-on-light picture as a Leptonica picture of one bit a
// pixel, for Leptonica's analysis of connected ink, and its pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <leptonica/allheaders.h>

#include "platform/vips_image.hpp"

namespace tovek::recognition {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<PIX, PixDeleter>;

// A pixel is set where the `width` × `height` bytes of `pixels` are ink
// (isInk); null when Leptonica cannot make the picture.
OwnedPix inkMask(const std::uint8_t* pixels, int width, int height);

// A piece of ink: pixels of ink joined across, down or diagonally; left and
// top inclusive, right and bottom exclusive.
struct InkPiece {
  int left, top, right, bottom;
};

// The pieces of ink of `picture` within the box from (left, top) to (right,
// bottom), cut to the picture; pieces that go on beyond the box are cut
// there. Left to right.
std::vector<InkPiece> inkPieces(const GreyPicture& picture, int left, int top, int right, int bottom);

}  // namespace tovek::recognition
