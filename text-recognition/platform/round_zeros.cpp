#include "platform/round_zeros.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ink_mask.hpp"
#include "platform/respelt_characters.hpp"

namespace tovek::recognition {

namespace {

// A zero is 1.25 to 2.2 times as tall as it is wide; the circled signs are
// about as tall as wide, and a sliver of a frame or indicator read as one is
// narrower than a digit.
constexpr double kLeastZeroHeightPerWidth = 1.25;
constexpr double kMostZeroHeightPerWidth = 2.2;

// A zero's dot is at most this share of its box across and down.
constexpr double kMostDotPerBox = 0.4;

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

int area(const InkPiece& piece) { return (piece.right - piece.left) * (piece.bottom - piece.top); }

// Whether the ink of `symbol`'s box in `picture` is a ring and one dot apart
// from it in its middle, at most kMostDotPerBox of the box across and down:
// a dotted zero. An "@" is one stroke, or, blurred, a ring and an inner bowl
// as large as half the box.
bool ringAndDot(const ReadWord::Symbol& symbol, const GreyPicture& picture) {
  const std::vector<InkPiece> pieces = inkPieces(picture, symbol.left, symbol.top, symbol.right, symbol.bottom);
  if (pieces.size() != 2) return false;
  const InkPiece& dot = area(pieces[0]) < area(pieces[1]) ? pieces[0] : pieces[1];
  const int width = symbol.right - symbol.left, height = symbol.bottom - symbol.top;
  // Its middle in the middle third of the box both ways.
  const int middleX = dot.left + dot.right - 2 * symbol.left, middleY = dot.top + dot.bottom - 2 * symbol.top;
  return dot.right - dot.left <= kMostDotPerBox * width && dot.bottom - dot.top <= kMostDotPerBox * height &&
         3 * middleX >= 2 * width && 3 * middleX <= 4 * width && 3 * middleY >= 2 * height &&
         3 * middleY <= 4 * height;
}

}  // namespace

void readRoundZeros(ReadWord& word, const GreyPicture& picture) {
  respellCharacters(word, [&picture](std::string_view read, const ReadWord::Symbol& symbol) -> std::optional<std::string> {
    const int width = symbol.right - symbol.left, height = symbol.bottom - symbol.top;
    const bool circled = read == kCircledSigns[0] || read == kCircledSigns[1];
    const bool zeroShaped = width > 0 && height >= kLeastZeroHeightPerWidth * width &&
                            height <= kMostZeroHeightPerWidth * width;
    if ((circled && zeroShaped) || (read == "O" && markedRing(symbol, picture)) ||
        (read == "@" && zeroShaped && markedRing(symbol, picture) && ringAndDot(symbol, picture))) {
      return "0";
    }
    return std::nullopt;
  });
}

}  // namespace tovek::recognition
