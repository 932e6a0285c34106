#include "platform/word_gaps.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace tovek::recognition {

namespace {

constexpr std::string_view kJoiningMarks = "._-/~:";

// Letters or digits further apart than this share of the line's median word
// height are words run together: a space is about 0.4 of it, the gap
// between two letters of a proportional font rarely more than 0.2.
constexpr double kRunTogetherSpace = 0.3;

// ... and at least this many times as wide as the median gap between letters
// of the word and of its line.
constexpr double kSpaceOverLetterGap = 3;

// ... or this many times, after signs alone before a letter or digit: a
// sign set as an icon keeps its own padding ("#" "random" of a channel
// list); and between a letter and a digit: a chip's count after its label
// stands a narrow space apart ("eyes" "2" of a reaction), and a digit's
// bearing is no wider than a letter's. Between letters, and between letters
// and the signs after them, a monospaced font's narrow characters leave
// gaps as wide in their side bearings ("retu" "rn", "isoformat" "()").
constexpr double kSignSpaceOverLetterGap = 2.5;

bool joinsAt(char c) { return kJoiningMarks.find(c) != std::string_view::npos; }

// The value that `share` of `values` are no larger than.
int quantile(std::vector<int> values, double share) {
  const auto at = static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size()));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return values[static_cast<std::size_t>(at)];
}

bool ink(const GreyPicture& picture, int x, int y) {
  return isInk(picture.pixels[static_cast<std::size_t>(y) * picture.width + x]);
}

// The gaps free of ink between `word`'s first and last ink, as columns.
std::vector<std::pair<int, int>> inkGaps(const ReadWord& word, const GreyPicture& picture) {
  const int top = std::max(0, word.top), bottom = std::min(picture.height, word.bottom);
  const int left = std::max(0, word.left), right = std::min(picture.width, word.right);
  auto inkInColumn = [&](int x) {
    for (int y = top; y < bottom; ++y) {
      if (ink(picture, x, y)) return true;
    }
    return false;
  };
  std::vector<std::pair<int, int>> gaps;
  int x = left;
  while (x < right && !inkInColumn(x)) ++x;
  while (x < right) {
    while (x < right && inkInColumn(x)) ++x;
    const int gapLeft = x;
    while (x < right && !inkInColumn(x)) ++x;
    if (x < right) gaps.emplace_back(gapLeft, x);
  }
  return gaps;
}

// Whether the signs either side of `word`'s character `count` can be signs of
// their own: a sign repeated ("...", "--") or an empty pair of brackets ("()")
// is one sign, however wide a monospaced font sets it.
bool signsApart(const ReadWord& word, std::size_t count) {
  const std::string_view last = word.symbolText(count - 1), next = word.symbolText(count);
  constexpr std::string_view opening = "([{<", closing = ")]}>";
  const bool pair = last.size() == 1 && next.size() == 1 && opening.find(last[0]) != std::string_view::npos &&
                    closing.find(next[0]) != std::string_view::npos;
  return last != next && !pair;
}

// The median width of `gaps`, at least a pixel.
int medianWidth(const std::vector<std::pair<int, int>>& gaps) {
  std::vector<int> widths;
  for (const auto& [from, to] : gaps) widths.push_back(to - from);
  return widths.empty() ? 1 : std::max(1, quantile(widths, 0.5));
}

// Where `word` holds a gap free of ink between two of its letters or digits
// at least `least` wide and kSpaceOverLetterGap times both the median of its
// other gaps and that of its line's, `letterGap` (kSignSpaceOverLetterGap
// times after signs alone): the number of characters before it and the
// gap's columns.
std::optional<std::tuple<std::size_t, int, int>> runTogetherAt(const ReadWord& word, double least,
                                                                int letterGap, const GreyPicture& picture) {
  const std::vector<ReadWord::Symbol>& symbols = word.symbols;
  if (symbols.size() < 2) return std::nullopt;
  const std::vector<std::pair<int, int>> gaps = inkGaps(word, picture);
  // Signs have no spacing of their own to go by: a word of signs alone (a
  // button's frame read with the separator beside it, "]|") is judged by its
  // line's letters.
  const bool ownSpacing = std::any_of(word.text.begin(), word.text.end(), alphanumeric);
  for (std::size_t g = 0; g < gaps.size(); ++g) {
    const auto [gapLeft, gapRight] = gaps[g];
    if (gapRight - gapLeft < least) continue;
    // A gap is judged by the word's others: of a word of two characters or
    // three ("#4" of a chip, its icon read as a sign) it would be the
    // median itself and never wider.
    std::vector<std::pair<int, int>> others = gaps;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(g));
    const int spacing = ownSpacing ? std::max(letterGap, medianWidth(others)) : letterGap;
    // The characters before the gap are those whose middles are.
    std::size_t count = 0;
    while (count < symbols.size() && symbols[count].left + symbols[count].right < 2 * gapLeft) ++count;
    if (count == 0 || count == symbols.size()) continue;
    if (symbols[count].left + symbols[count].right < 2 * gapRight) continue;
    const std::size_t at = symbols[count - 1].end;
    const auto before = word.text.begin() + static_cast<std::ptrdiff_t>(at);
    const bool signsBefore = std::none_of(word.text.begin(), before, alphanumeric);
    const bool signsAfter = std::none_of(before, word.text.end(), alphanumeric);
    // A joining mark before a letter is no icon: an option's hyphen ("-s")
    // or a path's start ("~/src") in a monospaced font's wide cells.
    const bool iconBefore = signsBefore && !joinsAt(word.text[at - 1]);
    const bool countAfterLetter = std::isalpha(static_cast<unsigned char>(word.text[at - 1])) &&
                                  std::isdigit(static_cast<unsigned char>(word.text[at]));
    const double space = ((iconBefore && !signsAfter) || countAfterLetter ? kSignSpaceOverLetterGap
                                                                           : kSpaceOverLetterGap) *
                         spacing;
    if (gapRight - gapLeft < space) continue;
    const bool cut = signsBefore && signsAfter
                         ? signsApart(word, count)
                         : ((alphanumeric(word.text[at - 1]) || iconBefore) && alphanumeric(word.text[at])) ||
                               (alphanumeric(word.text[at - 1]) && signsAfter);
    if (cut && !(std::isdigit(static_cast<unsigned char>(word.text[at - 1])) &&
                 std::isdigit(static_cast<unsigned char>(word.text[at])))) {
      return std::tuple{count, gapLeft, gapRight};
    }
  }
  return std::nullopt;
}

}  // namespace

std::pair<ReadWord, ReadWord> cutWord(const ReadWord& word, std::size_t count, int gapLeft, int gapRight,
                                      const GreyPicture& picture) {
  const std::size_t at = word.symbols[count - 1].end;
  ReadWord left{.text = word.text.substr(0, at), .left = word.left, .top = word.top, .right = gapLeft,
                .bottom = word.bottom};
  ReadWord right{.text = word.text.substr(at), .left = gapRight, .top = word.top, .right = word.right,
                 .bottom = word.bottom};
  left.leftover = right.leftover = word.leftover;
  for (ReadWord* part : {&left, &right}) {
    auto inkInRow = [&](int y) {
      for (int x = part->left; x < part->right; ++x) {
        if (ink(picture, x, y)) return true;
      }
      return false;
    };
    while (part->top + 1 < part->bottom && !inkInRow(part->top)) ++part->top;
    while (part->bottom - 1 > part->top && !inkInRow(part->bottom - 1)) --part->bottom;
  }
  for (std::size_t i = 0; i < word.symbols.size(); ++i) {
    ReadWord::Symbol symbol = word.symbols[i];
    if (i < count) {
      left.symbols.push_back(symbol);
    } else {
      symbol.end -= at;
      right.symbols.push_back(symbol);
    }
  }
  return {std::move(left), std::move(right)};
}

void splitRunTogetherWords(ReadLine& line, const GreyPicture& picture) {
  if (line.words.empty()) return;
  std::vector<int> heights;
  for (const ReadWord& word : line.words) heights.push_back(word.bottom - word.top);
  // Not the line's own spaces: a tab bar's or a status bar's are far wider
  // than a space. But its gaps between letters: those of a monospaced font
  // are wide throughout ("f rom" is no word).
  std::vector<std::pair<int, int>> letterGaps;
  for (const ReadWord& word : line.words) {
    const std::vector<std::pair<int, int>> gaps = inkGaps(word, picture);
    letterGaps.insert(letterGaps.end(), gaps.begin(), gaps.end());
  }
  const double least = kRunTogetherSpace * quantile(heights, 0.5);
  const int letterGap = medianWidth(letterGaps);
  std::vector<ReadWord> words;
  for (ReadWord word : line.words) {
    while (const auto at = runTogetherAt(word, least, letterGap, picture)) {
      auto [left, right] = cutWord(word, std::get<0>(*at), std::get<1>(*at), std::get<2>(*at), picture);
      words.push_back(std::move(left));
      word = std::move(right);
    }
    words.push_back(std::move(word));
  }
  line.words = std::move(words);
}

void joinCloseWords(ReadLine& line) {
  std::vector<ReadWord>& words = line.words;
  if (words.size() < 3) return;
  std::vector<int> gaps, heights;
  for (std::size_t i = 0; i < words.size(); ++i) {
    heights.push_back(words[i].bottom - words[i].top);
    if (i > 0) gaps.push_back(words[i].left - words[i - 1].right);
  }
  // Most gaps of a line are spaces, but a run of punctuation cut apart
  // ("- - fixup") can make most of a short line's gaps narrow.
  const double space = quantile(gaps, 0.75);
  const double height = quantile(heights, 0.5);
  // An underscore is a low flat stroke: one read alone in a box taller than
  // the line's words is the edge of an element (a chip's round end).
  std::erase_if(words, [height](const ReadWord& word) {
    return word.bottom - word.top > height &&
           std::all_of(word.text.begin(), word.text.end(), [](char c) { return c == '_'; });
  });
  if (words.empty()) return;
  std::vector<ReadWord> joined{words.front()};
  // Whether the last word is hyphens read as words of their own each.
  bool cutDashes = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    ReadWord& last = joined.back();
    const ReadWord& next = words[i];
    const int gap = next.left - last.right;
    // A monospaced option in proportional text ("- - onto") has its hyphens
    // as far apart as the text's spaces; lone hyphens next to each other
    // are no dashes of prose.
    const bool option = gap <= space && ((last.text == "-" && next.text.front() == '-') ||
                                         (cutDashes && alphanumeric(next.text.front())));
    if (option || (gap < 0.5 * space && gap < 0.4 * height &&
                   (joinsAt(last.text.back()) || joinsAt(next.text.front())))) {
      cutDashes = (last.text == "-" || cutDashes) && next.text == "-";
      last.text += next.text;
      last.right = std::max(last.right, next.right);
      last.top = std::min(last.top, next.top);
      last.bottom = std::max(last.bottom, next.bottom);
    } else {
      cutDashes = false;
      joined.push_back(next);
    }
  }
  words = std::move(joined);
}

}  // namespace tovek::recognition
