/*
 * Packs grey bytes into a one-bit Leptonica picture and boxes the connected ink in part of a
 * larger picture. That part is copied out, masked and analysed, then its boxes are shifted back; a
 * failure in Leptonica yields no pieces.
 */
#include "platform/ink_mask.hpp"

#include <algorithm>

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
      // Pixel 35 is 0x10000000 in word 1; bits not set here stay 0, as pixCreate clears them.
      if (isInk(row[x])) line[x >> 5] |= 0x80000000u >> (x & 31);
    }
  }
  return ink;
}

std::vector<InkPiece> inkPieces(const GreyPicture& picture, int left, int top, int right, int bottom) {
  left = std::max(0, left);
  top = std::max(0, top);
  right = std::min(picture.width, right);
  bottom = std::min(picture.height, bottom);
  std::vector<InkPiece> pieces;
  if (right <= left || bottom <= top) return pieces;
  std::vector<std::uint8_t> box;
  for (int y = top; y < bottom; ++y) {
    const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
    // inkMask takes rows without gaps, so the box's columns are packed together first.
    box.insert(box.end(), row + left, row + right);
  }
  const OwnedPix ink = inkMask(box.data(), right - left, bottom - top);
  std::unique_ptr<BOXA, void (*)(BOXA*)> boxes(ink ? pixConnCompBB(ink.get(), 8) : nullptr,
                                               [](BOXA* b) { boxaDestroy(&b); });
  if (!boxes) return pieces;
  for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x, y, w, h;
    if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) == 0) {
      // Boxes count from the cut corner: left 10, x 2 and w 3 give 12 to 15, exclusive.
      pieces.push_back({left + x, top + y, left + x + w, top + y + h});
    }
  }
  // Pieces with equal left edges come in no set order.
  std::sort(pieces.begin(), pieces.end(), [](const InkPiece& a, const InkPiece& b) { return a.left < b.left; });
  return pieces;
}

}  // namespace tovek::recognition
