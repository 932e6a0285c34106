#include "platform/name_dots.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ink_mask.hpp"
#include "platform/respelt_characters.hpp"

namespace tovek::recognition {

namespace {

// A dot is at most this share of the word's ink height across and down, and
// its foot at most kDotFoot of it from the word's baseline.
constexpr double kMostDotShare = 0.3;
constexpr double kDotFoot = 0.15;

// Signs that sit on the baseline or reach it as read: no other sign's ink
// is a dot there.
constexpr std::string_view kKeptSigns = ".,;:_";

}  // namespace

void readNameDots(ReadWord& word, const GreyPicture& picture) {
  if (word.symbols.size() < 3) return;
  const std::vector<InkPiece> pieces = inkPieces(picture, word.left, word.top, word.right, word.bottom);
  if (pieces.size() < 3) return;
  int inkTop = pieces.front().top, inkBottom = pieces.front().bottom;
  std::vector<int> feet;
  for (const InkPiece& p : pieces) {
    inkTop = std::min(inkTop, p.top);
    inkBottom = std::max(inkBottom, p.bottom);
    feet.push_back(p.bottom);
  }
  const int baseline = median(std::move(feet));
  const double height = inkBottom - inkTop;
  const double mostDot = kMostDotShare * height;
  // The characters' texts as read, to tell what stands either side.
  std::vector<std::string_view> texts;
  for (std::size_t k = 0; k < word.symbols.size(); ++k) texts.push_back(word.symbolText(k));
  auto letterAt = [&texts](std::size_t k) { return texts[k].size() == 1 && alphanumeric(texts[k][0]); };
  std::size_t k = 0;
  respellCharacters(word, [&](std::string_view read, const ReadWord::Symbol& symbol) -> std::optional<std::string> {
    const std::size_t at = k++;
    if (at + 1 == texts.size() || !letterAt(at + 1)) return std::nullopt;
    // A hyphen opening a word is an option's; other signs there may be the
    // dot of a hidden file's name.
    if (at == 0 ? read == "-" : !letterAt(at - 1)) return std::nullopt;
    if (read.empty() ||
        (read.size() == 1 && (alphanumeric(read[0]) || kKeptSigns.find(read[0]) != std::string_view::npos))) {
      return std::nullopt;
    }
    // The ink whose middle lies within the character's box.
    std::optional<InkPiece> dot;
    for (const InkPiece& p : pieces) {
      if (p.left + p.right < 2 * symbol.left || p.left + p.right >= 2 * symbol.right) continue;
      if (dot) return std::nullopt;
      dot = p;
    }
    if (!dot) return std::nullopt;
    const int w = dot->right - dot->left, h = dot->bottom - dot->top;
    if (w > mostDot || h > mostDot || std::abs(w - h) > 1 || std::abs(dot->bottom - baseline) > kDotFoot * height) {
      return std::nullopt;
    }
    return ".";
  });
}

}  // namespace tovek::recognition
