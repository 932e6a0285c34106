#include "platform/row_lines.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tovek::recognition {

namespace {

// Where a line's words lie and how tall they typically are; a line of no
// words goes on no row.
struct Span {
  bool words = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  int wordHeight = 0;
};

Span spanOf(const ReadLine& line) {
  Span span;
  if (line.words.empty()) return span;
  span = {true, line.words.front().left, line.words.front().top, line.words.front().right,
          line.words.front().bottom};
  std::vector<int> heights;
  for (const ReadWord& word : line.words) {
    span.left = std::min(span.left, word.left);
    span.top = std::min(span.top, word.top);
    span.right = std::max(span.right, word.right);
    span.bottom = std::max(span.bottom, word.bottom);
    heights.push_back(word.bottom - word.top);
  }
  span.wordHeight = median(std::move(heights));
  return span;
}

// The widest run of columns free of ink in `picture` between `left` and
// `right`, across the rows both cover.
int widestEmptyRun(const Span& left, const Span& right, const GreyPicture& picture) {
  const int top = std::max({0, left.top, right.top});
  const int bottom = std::min({picture.height, left.bottom, right.bottom});
  const int from = std::max(0, left.right), to = std::min(picture.width, right.left);
  int widest = 0, run = 0;
  for (int x = from; x < to; ++x) {
    bool ink = false;
    for (int y = top; y < bottom && !ink; ++y) ink = isInk(picture.pixels[static_cast<std::size_t>(y) * picture.width + x]);
    run = ink ? 0 : run + 1;
    widest = std::max(widest, run);
  }
  return widest;
}

// How far `right` starts after `left` ends on their row, when it goes on it.
std::optional<int> gapAlongRow(const Span& left, const Span& right) {
  if (!left.words || !right.words) return std::nullopt;
  const int overlap = std::min(left.bottom, right.bottom) - std::max(left.top, right.top);
  const int shorter = std::min(left.bottom - left.top, right.bottom - right.top);
  if (overlap <= 0 || 2 * overlap < shorter) return std::nullopt;
  const int gap = right.left - left.right;
  if (gap < 0) return std::nullopt;
  return gap;
}

}  // namespace

void joinRowsCutIntoColumns(std::vector<ReadLine>& lines, const GreyPicture& picture) {
  std::vector<Span> spans;
  for (const ReadLine& line : lines) spans.push_back(spanOf(line));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The nearest line that goes on this one's row, until it is too far: a
    // line further on is not joined across a nearer one.
    while (true) {
      std::optional<std::size_t> next;
      int nearest = 0;
      for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::optional<int> gap = j == i ? std::nullopt : gapAlongRow(spans[i], spans[j]);
        if (gap && (!next || *gap < nearest)) {
          next = j;
          nearest = *gap;
        }
      }
      if (!next || widestEmptyRun(spans[i], spans[*next], picture) >
                       std::max(spans[i].wordHeight, spans[*next].wordHeight)) {
        break;
      }
      ReadLine& line = lines[i];
      ReadLine& more = lines[*next];
      line.words.insert(line.words.end(), std::make_move_iterator(more.words.begin()),
                        std::make_move_iterator(more.words.end()));
      std::stable_sort(line.words.begin(), line.words.end(),
                       [](const ReadWord& a, const ReadWord& b) { return a.left < b.left; });
      line.confidence = std::min(line.confidence, more.confidence);
      spans[i] = spanOf(line);
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*next));
      spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(*next));
      if (*next < i) --i;
    }
  }
}

}  // namespace tovek::recognition
