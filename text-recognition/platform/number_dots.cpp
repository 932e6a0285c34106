#include "platform/number_dots.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ink_mask.hpp"
#include "platform/respelt_characters.hpp"

namespace tovek::recognition {

namespace {

// A digit stands at least this share of the word's ink; a dot from
// kLeastDotSize (and 2 pixels) to kMostDotSize of it across and down, no
// taller than a pixel more than wide, its foot on the digits' or up to
// kDotFoot above it: a small comma goes a pixel below. Smaller specks are
// noise.
constexpr double kLeastDigitHeight = 0.6;
constexpr double kLeastDotSize = 0.12;
constexpr double kMostDotSize = 0.3;
constexpr double kDotFoot = 0.15;

// Ink fainter than ink proper, and how far below a dot it tells a comma.
constexpr std::uint8_t kFaintInk = 192;
constexpr int kTail = 3;

// A dot of a row is from kLeastDotPerGlyph to kMostDotPerGlyph of a glyph
// across and down, and at most kMostDotStretch times as long one way as the
// other; the dots of a row are no more than kDotSlack of a glyph apart in
// top and foot, and no further apart than kMostDotGap glyphs.
constexpr double kLeastDotPerGlyph = 0.2;
constexpr double kMostDotPerGlyph = 0.5;
constexpr double kMostDotStretch = 1.5;
constexpr double kDotSlack = 0.15;
constexpr double kMostDotGap = 2;

// A colon's dots are at most this share of its box's height.
constexpr double kMostColonDot = 0.3;

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void readNumberDots(ReadWord& word, const GreyPicture& picture) {
  if (!std::all_of(word.text.begin(), word.text.end(), [](char c) { return digit(c) || c == '.' || c == ','; })) {
    return;
  }
  std::string digits;
  std::copy_if(word.text.begin(), word.text.end(), std::back_inserter(digits), digit);
  if (digits.size() < 2) return;
  const std::vector<InkPiece> pieces = inkPieces(picture, word.left, word.top, word.right, word.bottom);
  if (pieces.empty()) return;
  int inkTop = pieces.front().top, inkBottom = pieces.front().bottom;
  for (const InkPiece& p : pieces) {
    inkTop = std::min(inkTop, p.top);
    inkBottom = std::max(inkBottom, p.bottom);
  }
  const double height = inkBottom - inkTop;
  auto isDigit = [height](const InkPiece& p) { return p.bottom - p.top >= kLeastDigitHeight * height; };
  // The digits' foot: a comma's tail goes below it.
  int foot = 0;
  for (const InkPiece& p : pieces) {
    if (isDigit(p)) foot = std::max(foot, p.bottom);
  }
  const double leastDot = std::max(2.0, kLeastDotSize * height), mostDot = kMostDotSize * height;
  // A dot stands in a gap between digits; a speck under or over a digit is
  // a piece of it that blurring parted.
  auto inGap = [&pieces, &isDigit](const InkPiece& dot) {
    return std::none_of(pieces.begin(), pieces.end(), [&](const InkPiece& p) {
      return isDigit(p) && p.left < dot.right && dot.left < p.right;
    });
  };
  // A comma's tail, faint where lossy compression blurred it, goes on below
  // its head; a dot's blur ends a pixel from it.
  auto tailed = [&picture](const InkPiece& dot) {
    for (int y = dot.bottom + 1; y <= dot.bottom + kTail && y < picture.height; ++y) {
      for (int x = dot.left; x < dot.right; ++x) {
        if (picture.pixels[static_cast<std::size_t>(y) * picture.width + x] < kFaintInk) return true;
      }
    }
    return false;
  };
  std::string text;
  std::vector<ReadWord::Symbol> symbols;
  std::size_t nextDigit = 0;
  for (const InkPiece& p : pieces) {
    const int w = p.right - p.left, h = p.bottom - p.top;
    if (isDigit(p)) {
      if (nextDigit == digits.size()) return;
      text += digits[nextDigit++];
    } else if (w >= leastDot && h >= leastDot && w <= mostDot && h <= mostDot && p.bottom <= foot && h <= w + 1 &&
               foot - p.bottom <= kDotFoot * height && inGap(p) && !tailed(p)) {
      text += '.';
    } else {
      return;
    }
    symbols.push_back({text.size(), p.left, p.top, p.right, p.bottom});
  }
  if (nextDigit != digits.size() || text == word.text) return;
  // Only dots added, or commas that are dots: a sign at the box's edge may
  // have been cut from its ink.
  std::size_t at = 0;
  for (const char c : word.text) {
    while (at < text.size() && text[at] != c && !(c == ',' && text[at] == '.')) ++at;
    if (at == text.size()) return;
    ++at;
  }
  word.text = std::move(text);
  word.symbols = std::move(symbols);
}

void readDotRows(ReadWord& word, const GreyPicture& picture, double glyphHeight) {
  if (glyphHeight <= 0 || std::all_of(word.text.begin(), word.text.end(), [](char c) { return c == '.'; })) {
    return;
  }
  const std::vector<InkPiece> pieces = inkPieces(picture, word.left, word.top, word.right, word.bottom);
  if (pieces.size() < 2) return;
  const double least = std::max(2.0, kLeastDotPerGlyph * glyphHeight), most = kMostDotPerGlyph * glyphHeight;
  const double slack = std::max(1.0, kDotSlack * glyphHeight);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const InkPiece& p = pieces[i];
    const int w = p.right - p.left, h = p.bottom - p.top;
    if (w < least || h < least || w > most || h > most || w > kMostDotStretch * h || h > kMostDotStretch * w) return;
    if (std::abs(p.top - pieces.front().top) > slack || std::abs(p.bottom - pieces.front().bottom) > slack) return;
    if (i > 0 && p.left - pieces[i - 1].right > kMostDotGap * glyphHeight) return;
  }
  word.text.assign(pieces.size(), '.');
  // The ink settles the reading that Tesseract doubted.
  word.confidence = 100;
  word.symbols.clear();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    word.symbols.push_back({i + 1, pieces[i].left, pieces[i].top, pieces[i].right, pieces[i].bottom});
  }
}

void dropInklessFullStop(ReadWord& word, const GreyPicture& picture) {
  if (word.symbols.size() < 2 || word.text.back() != '.' || word.symbols.back().end != word.text.size() ||
      word.symbols[word.symbols.size() - 2].end + 1 != word.text.size()) {
    return;
  }
  // From the character before it to half the word's height past it:
  // Tesseract's box of a full stop set tight may fall beside its ink ("4.1."
  // of a table of contents, its box a column short of the dot).
  const ReadWord::Symbol& before = word.symbols[word.symbols.size() - 2];
  const ReadWord::Symbol& stop = word.symbols.back();
  const int past = std::max(before.right, stop.right) + (word.bottom - word.top) / 2;
  if (!inkPieces(picture, std::min(before.right, stop.left), word.top, past, word.bottom).empty()) return;
  word.symbols.pop_back();
  word.text.pop_back();
  word.right = std::max(word.left + 1, word.symbols.back().right);
}

std::optional<InkPiece> colonInk(const GreyPicture& picture, int left, int top, int right, int bottom) {
  const std::vector<InkPiece> dots = inkPieces(picture, left, top, right, bottom);
  if (dots.size() != 2) return std::nullopt;
  const double most = kMostColonDot * (bottom - top);
  const InkPiece& upper = dots[0].top < dots[1].top ? dots[0] : dots[1];
  const InkPiece& lower = dots[0].top < dots[1].top ? dots[1] : dots[0];
  const int w = upper.right - upper.left, h = upper.bottom - upper.top;
  const int lowerW = lower.right - lower.left, lowerH = lower.bottom - lower.top;
  // Two dots alike, a pixel apart at most, each at least 2 pixels across
  // and down and at most `most`: the pieces of a faint digit are no pair.
  if (std::min({w, h, lowerW, lowerH}) < 2 || std::max({w, h, lowerW, lowerH}) > most ||
      std::abs(w - lowerW) > 1 || std::abs(h - lowerH) > 1) {
    return std::nullopt;
  }
  // One above the other, as far apart as they are tall at least, and
  // across the same columns.
  if (lower.top - upper.bottom < std::max(h, lowerH) || upper.right <= lower.left || lower.right <= upper.left) {
    return std::nullopt;
  }
  return InkPiece{std::min(upper.left, lower.left), upper.top, std::max(upper.right, lower.right), lower.bottom};
}

void readColons(ReadWord& word, const GreyPicture& picture) {
  respellCharacters(word, [&](std::string_view read, const ReadWord::Symbol& symbol) -> std::optional<std::string> {
    if (read.size() == 1 && digit(read[0]) && colonInk(picture, symbol.left, word.top, symbol.right, word.bottom)) {
      return ":";
    }
    return std::nullopt;
  });
}

}  // namespace tovek::recognition
