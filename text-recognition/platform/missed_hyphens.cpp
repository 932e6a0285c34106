#include "platform/missed_hyphens.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ink_mask.hpp"

namespace tovek::recognition {

namespace {

// A hyphen's ink is no thicker than this share of the x-height, and its
// middle lies within this share of the x-height of the x-height's middle.
constexpr double kMostThickness = 0.35;
constexpr double kMostOffMiddle = 0.2;

// It is at least this share of the x-height wide, and at least this many
// times as wide as it is thick: a dot is as wide as thick.
constexpr double kLeastWidth = 0.3;
constexpr double kLeastFlatness = 1.5;

}  // namespace

void readMissedHyphens(ReadWord& word, const GreyPicture& picture) {
  // A word read with a hyphen has its hyphen's ink read, though Tesseract's
  // box of it may stand a character off ("non-free").
  if (word.symbols.size() < 2 || word.text.find('-') != std::string::npos) return;
  const std::vector<InkPiece> pieces = inkPieces(picture, word.left, word.top, word.right, word.bottom);
  if (pieces.size() < 3) return;
  // Most of a word's pieces are letters standing on the baseline, and most
  // of those are as tall as the x-height.
  std::vector<int> tops, feet;
  for (const InkPiece& p : pieces) {
    tops.push_back(p.top);
    feet.push_back(p.bottom);
  }
  const int xTop = median(tops), baseline = median(feet);
  const double xHeight = baseline - xTop;
  if (xHeight < 4) return;
  const double middle = 0.5 * (xTop + baseline);
  // Right to left, so that the characters before a hyphen keep their
  // places while it goes in.
  for (auto hyphen = pieces.rbegin(); hyphen != pieces.rend(); ++hyphen) {
    const int width = hyphen->right - hyphen->left, thickness = hyphen->bottom - hyphen->top;
    if (thickness > kMostThickness * xHeight || width < kLeastWidth * xHeight || width > xHeight ||
        width < kLeastFlatness * thickness ||
        std::abs(0.5 * (hyphen->top + hyphen->bottom) - middle) > kMostOffMiddle * xHeight) {
      continue;
    }
    // Alone in its columns, with ink either side: not a bar of "=", nor the
    // word's end.
    bool alone = true, inkBefore = false, inkAfter = false;
    for (auto p = pieces.begin(); p != pieces.end(); ++p) {
      if (&*p == &*hyphen) continue;
      alone = alone && (p->right <= hyphen->left || p->left >= hyphen->right);
      inkBefore = inkBefore || p->right <= hyphen->left;
      inkAfter = inkAfter || p->left >= hyphen->right;
    }
    if (!alone || !inkBefore || !inkAfter) continue;
    // The characters before it are those whose boxes' middles are: Tesseract
    // spreads a word's boxes over the ink it read, the hyphen's too.
    std::size_t count = 0;
    while (count < word.symbols.size() &&
           word.symbols[count].left + word.symbols[count].right < hyphen->left + hyphen->right) {
      ++count;
    }
    if (count == 0 || count == word.symbols.size()) continue;
    const std::string_view before = word.symbolText(count - 1), after = word.symbolText(count);
    if (before.size() != 1 || after.size() != 1 || !alphanumeric(before[0]) || !alphanumeric(after[0])) continue;
    const std::size_t at = word.symbols[count - 1].end;
    word.text = word.text.substr(0, at) + "-" + word.text.substr(at);
    for (std::size_t j = count; j < word.symbols.size(); ++j) ++word.symbols[j].end;
    word.symbols.insert(word.symbols.begin() + static_cast<std::ptrdiff_t>(count),
                        ReadWord::Symbol{.end = at + 1, .left = hyphen->left, .top = hyphen->top,
                                         .right = hyphen->right, .bottom = hyphen->bottom});
  }
}

}  // namespace tovek::recognition
