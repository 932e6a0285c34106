#include "platform/round_zeros.hpp"

#include <array>
#include <string_view>

namespace tovek::recognition {

namespace {

// A zero is 1.25 to 2.2 times as tall as it is wide; the circled signs are
// about as tall as wide, and a sliver of a frame or indicator read as one is
// narrower than a digit.
constexpr double kLeastZeroHeightPerWidth = 1.25;
constexpr double kMostZeroHeightPerWidth = 2.2;

constexpr std::array<std::string_view, 2> kCircledSigns{"\u00a9", "\u00ae"};

}  // namespace

void readRoundZeros(ReadWord& word) {
  std::size_t begin = 0;
  std::size_t removed = 0;
  std::string text;
  text.reserve(word.text.size());
  for (ReadWord::Symbol& symbol : word.symbols) {
    const std::string_view read = std::string_view(word.text).substr(begin, symbol.end - begin);
    begin = symbol.end;
    const int width = symbol.right - symbol.left, height = symbol.bottom - symbol.top;
    const bool circled = read == kCircledSigns[0] || read == kCircledSigns[1];
    if (circled && width > 0 && height >= kLeastZeroHeightPerWidth * width &&
        height <= kMostZeroHeightPerWidth * width) {
      text += '0';
      removed += read.size() - 1;
    } else {
      text += read;
    }
    symbol.end -= removed;
  }
  if (removed > 0) word.text = std::move(text);
}

}  // namespace tovek::recognition
