#include "platform/reversed_badges.hpp"

#include <cstdint>
#include <memory>

#include "platform/ink_mask.hpp"

namespace tovek::recognition {

namespace {

// A badge is as tall as a line of small text with a margin, and at least
// about as wide as tall (a disc round one digit).
constexpr int kLeastHeight = 8;
constexpr int kMostHeight = 60;
constexpr double kLeastWidthPerHeight = 0.75;

// Its fill and text fill at least this much of its box: a disc fills 0.79.
constexpr double kLeastFill = 0.7;

// Its text (its holes) is at least this share of it and at most that.
constexpr double kLeastText = 0.03;
constexpr double kMostText = 0.6;

// Its text stands at least this share of its height, and at most that: a
// margin is left above and below.
constexpr double kLeastTextHeight = 0.45;
constexpr double kMostTextHeight = 0.9;

// Its fill goes deeper than its text's strokes, and at least this many
// pixels deep: the ring of a letter "o" or "e" is as thin as a stroke and
// thinner than its counter.
constexpr int kLeastFillDepth = 3;

// Its anti-aliased rim lies this many pixels around it.
constexpr int kRim = 2;

// The height of the rows of `pix` that hold a pixel set.
int heightOfSetRows(PIX* pix) {
  int first = -1, last = -1;
  for (int y = 0; y < static_cast<int>(pixGetHeight(pix)); ++y) {
    l_int32 count = 0;
    pixCountPixelsInRow(pix, y, &count, nullptr);
    if (count == 0) continue;
    if (first < 0) first = y;
    last = y;
  }
  return first < 0 ? 0 : last - first + 1;
}

// How deep the set pixels of `pix` go: the most steps (across, down or
// diagonally) from one of them to an unset pixel.
int depth(PIX* pix) {
  const OwnedPix distance(pixDistanceFunction(pix, 8, 8, L_BOUNDARY_BG));
  l_int32 most = 0;
  if (distance) pixGetExtremeValue(distance.get(), 1, L_SELECT_MAX, nullptr, nullptr, nullptr, &most);
  return most;
}

l_int32 setPixels(PIX* pix) {
  l_int32 count = 0;
  pixCountPixels(pix, &count, nullptr);
  return count;
}

bool badgeSized(int w, int h) { return h >= kLeastHeight && h <= kMostHeight && w >= kLeastWidthPerHeight * h; }

// The island of `ink` whose box is box `index` of `boxes`, alone in a
// picture of that box: other ink may lie in its box (in its holes).
OwnedPix islandFilling(PIX* ink, BOXA* boxes, int index) {
  std::unique_ptr<BOX, void (*)(BOX*)> box(boxaGetBox(boxes, index, L_COPY), [](BOX* b) { boxDestroy(&b); });
  const OwnedPix clip(box ? pixClipRectangle(ink, box.get(), nullptr) : nullptr);
  if (!clip) return nullptr;
  PIXA* made = nullptr;
  std::unique_ptr<BOXA, void (*)(BOXA*)> parts(pixConnComp(clip.get(), &made, 8), [](BOXA* b) { boxaDestroy(&b); });
  std::unique_ptr<PIXA, void (*)(PIXA*)> islands(made, [](PIXA* p) { pixaDestroy(&p); });
  if (!parts || !islands) return nullptr;
  const int w = pixGetWidth(clip.get()), h = pixGetHeight(clip.get());
  for (int i = 0; i < boxaGetCount(parts.get()); ++i) {
    l_int32 x, y, partW, partH;
    if (boxaGetBoxGeometry(parts.get(), i, &x, &y, &partW, &partH) == 0 && partW == w && partH == h) {
      return OwnedPix(pixaGetPix(islands.get(), i, L_CLONE));
    }
  }
  return nullptr;
}

// The holes of `island`, an island of ink w × h, when it is a badge (see the
// constants above); null otherwise.
OwnedPix badgeText(PIX* island, int w, int h) {
  const double box = static_cast<double>(w) * h;
  const l_int32 fill = setPixels(island);
  // Cheaply first: too little fill for any badge.
  if (fill < (1 - kMostText) * kLeastFill * box) return nullptr;
  OwnedPix text(pixHolesByFilling(island, 4));
  if (!text) return nullptr;
  const double holes = setPixels(text.get()), whole = fill + holes;
  const int textHeight = heightOfSetRows(text.get());
  if (whole < kLeastFill * box || holes < kLeastText * whole || holes > kMostText * whole ||
      textHeight < kLeastTextHeight * h || textHeight > kMostTextHeight * h) {
    return nullptr;
  }
  const int fillDepth = depth(island);
  if (fillDepth < kLeastFillDepth || fillDepth <= depth(text.get())) return nullptr;
  return text;
}

// Turns over the text of the badge `island` at (x, y), w × h, and the edge
// of its fill next to the text, which is the text's anti-aliasing; whitens
// the rest of its fill and the light rim around it, which turned over
// would be a grey ring read as brackets.
void reverse(GreyPicture& picture, PIX* island, PIX* holes, int x, int y, int w, int h) {
  const OwnedPix text(pixAddBorder(holes, kRim, 0));
  const OwnedPix fill(pixAddBorder(island, kRim, 0));
  if (!text || !fill) return;
  const OwnedPix edge(pixDilateBrick(nullptr, text.get(), 3, 3));
  const OwnedPix whole(pixOr(nullptr, fill.get(), text.get()));
  const OwnedPix rim(whole ? pixDilateBrick(nullptr, whole.get(), 2 * kRim + 1, 2 * kRim + 1) : nullptr);
  if (!edge || !rim) return;
  for (int row = -kRim; row < h + kRim; ++row) {
    const int py = y + row;
    if (py < 0 || py >= picture.height) continue;
    for (int column = -kRim; column < w + kRim; ++column) {
      const int px = x + column;
      if (px < 0 || px >= picture.width) continue;
      auto in = [&](const OwnedPix& pix) {
        l_uint32 set = 0;
        pixGetPixel(pix.get(), column + kRim, row + kRim, &set);
        return set != 0;
      };
      std::uint8_t& value = picture.pixels[static_cast<std::size_t>(py) * picture.width + px];
      if (in(text) || (in(fill) && in(edge))) {
        value = static_cast<std::uint8_t>(255 - value);
      } else if (in(fill) || (in(rim) && !isInk(value))) {
        value = 255;
      }
    }
  }
}

}  // namespace

void reverseBadges(GreyPicture& picture) {
  if (picture.width == 0 || picture.height == 0) return;
  const OwnedPix ink = inkMask(picture.pixels.data(), picture.width, picture.height);
  if (!ink) return;
  // Boxes first, and the island itself only for the few of a badge's size:
  // a picture of noise holds millions of islands.
  std::unique_ptr<BOXA, void (*)(BOXA*)> boxes(pixConnCompBB(ink.get(), 8), [](BOXA* b) { boxaDestroy(&b); });
  if (!boxes) return;
  for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x, y, w, h;
    if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0 || !badgeSized(w, h)) continue;
    const OwnedPix island = islandFilling(ink.get(), boxes.get(), i);
    if (!island) continue;
    if (const OwnedPix text = badgeText(island.get(), w, h)) reverse(picture, island.get(), text.get(), x, y, w, h);
  }
}

}  // namespace tovek::recognition
