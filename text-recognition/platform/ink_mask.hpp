// The ink of a dark-on-light picture as a Leptonica picture of one bit a
// pixel, for Leptonica's analysis of connected ink.
#pragma once

#include <cstdint>
#include <memory>

#include <leptonica/allheaders.h>

namespace tovek::recognition {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<PIX, PixDeleter>;

// A pixel is set where the `width` × `height` bytes of `pixels` are ink
// (isInk); null when Leptonica cannot make the picture.
OwnedPix inkMask(const std::uint8_t* pixels, int width, int height);

}  // namespace tovek::recognition
