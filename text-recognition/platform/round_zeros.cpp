#include "platform/round_zeros.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace tovek::recognition {

namespace {

// A zero is 1.25 to 2.2 times as tall as it is wide; the circled signs are
// about as tall as wide, and a sliver of a frame or indicator read as one is
// narrower than a digit.
constexpr double kLeastZeroHeightPerWidth = 1.25;
constexpr double kMostZeroHeightPerWidth = 2.2;

constexpr std::array<std::string_view, 2> kCircledSigns{"\u00a9", "\u00ae"};

// How many runs of ink `picture` holds along `count` pixels from pixel
// (x, y), stepping `dx` and `dy`.
int inkRuns(const GreyPicture& picture, int x, int y, int dx, int dy, int count) {
  int runs = 0;
  bool inRun = false;
  for (int i = 0; i < count; ++i, x += dx, y += dy) {
    const bool ink = x >= 0 && y >= 0 && x < picture.width && y < picture.height &&
                     isInk(picture.pixels[static_cast<std::size_t>(y) * picture.width + x]);
    runs += ink && !inRun;
    inRun = ink;
  }
  return runs;
}

// Whether `symbol`'s box in `picture` holds a ring with a mark inside it: a
// line across its middle and one down it each meet ink three times (the
// ring, the dot or slash, the ring), where the counter of a letter O leaves
// two.
bool markedRing(const ReadWord::Symbol& symbol, const GreyPicture& picture) {
  const int width = symbol.right - symbol.left, height = symbol.bottom - symbol.top;
  const int middleX = symbol.left + width / 2, middleY = symbol.top + height / 2;
  auto anyOf = [](auto test) { return test(-1) || test(0) || test(1); };
  return anyOf([&](int d) { return inkRuns(picture, symbol.left, middleY + d, 1, 0, width) >= 3; }) &&
         anyOf([&](int d) { return inkRuns(picture, middleX + d, symbol.top, 0, 1, height) >= 3; });
}

}  // namespace

void readRoundZeros(ReadWord& word, const GreyPicture& picture) {
  std::size_t begin = 0;
  std::size_t removed = 0;
  bool changed = false;
  std::string text;
  text.reserve(word.text.size());
  for (ReadWord::Symbol& symbol : word.symbols) {
    const std::string_view read = std::string_view(word.text).substr(begin, symbol.end - begin);
    begin = symbol.end;
    const int width = symbol.right - symbol.left, height = symbol.bottom - symbol.top;
    const bool circled = read == kCircledSigns[0] || read == kCircledSigns[1];
    const bool zeroShaped = width > 0 && height >= kLeastZeroHeightPerWidth * width &&
                            height <= kMostZeroHeightPerWidth * width;
    if ((circled && zeroShaped) || (read == "O" && markedRing(symbol, picture))) {
      text += '0';
      removed += read.size() - 1;
      changed = true;
    } else {
      text += read;
    }
    symbol.end -= removed;
  }
  if (changed) word.text = std::move(text);
}

}  // namespace tovek::recognition
