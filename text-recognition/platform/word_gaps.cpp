#include "platform/word_gaps.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tovek::recognition {

namespace {

constexpr std::string_view kJoiningMarks = "._-/~:";

bool joinsAt(char c) { return kJoiningMarks.find(c) != std::string_view::npos; }

// The value that `share` of `values` are no larger than.
int quantile(std::vector<int> values, double share) {
  const auto at = static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size()));
  std::nth_element(values.begin(), values.begin() + at, values.end());
  return values[static_cast<std::size_t>(at)];
}

}  // namespace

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
  std::vector<ReadWord> joined{words.front()};
  for (std::size_t i = 1; i < words.size(); ++i) {
    ReadWord& last = joined.back();
    const ReadWord& next = words[i];
    const int gap = next.left - last.right;
    if (gap < 0.5 * space && gap < 0.4 * height &&
        (joinsAt(last.text.back()) || joinsAt(next.text.front()))) {
      last.text += next.text;
      last.right = std::max(last.right, next.right);
      last.top = std::min(last.top, next.top);
      last.bottom = std::max(last.bottom, next.bottom);
    } else {
      joined.push_back(next);
    }
  }
  words = std::move(joined);
}

}  // namespace tovek::recognition
