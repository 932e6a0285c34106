#include "platform/ink_mask.hpp"

#include "platform/vips_image.hpp"

namespace tovek::recognition {

OwnedPix inkMask(const std::uint8_t* pixels, int width, int height) {
  OwnedPix ink(pixCreate(width, height, 1));
  if (!ink) return ink;
  const int wpl = pixGetWpl(ink.get());
  l_uint32* data = pixGetData(ink.get());
  // Leptonica's bits go most significant first.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width;
    l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int x = 0; x < width; ++x) {
      if (isInk(row[x])) line[x >> 5] |= 0x80000000u >> (x & 31);
    }
  }
  return ink;
}

}  // namespace tovek::recognition
