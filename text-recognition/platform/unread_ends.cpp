/*
 * Tests column by column whether `rest` holds ink in a word's rows: past its right end, anywhere
 * to its left, or within its box.
 */
#include "platform/unread_ends.hpp"

#include <algorithm>
#include <cstddef>

namespace tovek::recognition {

namespace {

// Whether column `x` of `rest` holds ink in `word`'s rows.
bool inkInColumn(const ReadWord& word, const GreyPicture& rest, int x) {
  // Only rows are clamped here; callers keep `x` within the picture.
  const int top = std::max(0, word.top), bottom = std::min(rest.height, word.bottom);
  for (int y = top; y < bottom; ++y) {
    if (isInk(rest.pixels[static_cast<std::size_t>(y) * rest.width + x])) return true;
  }
  return false;
}

}  // namespace

std::optional<int> unreadInkAfter(const ReadWord& word, const GreyPicture& rest, int letterGap) {
  int columns = 0, end = 0;
  // Each inked column restarts the allowance: with `right` 100 and `letterGap` 3, ink at 102
  // extends the search through 105.
  for (int x = std::max(0, word.right), last = word.right - 1; x < rest.width && x - last <= letterGap; ++x) {
    if (!inkInColumn(word, rest, x)) continue;
    ++columns;
    last = x;
    end = x + 1;
  }
  // These two columns need not be adjacent.
  if (columns < 2) return std::nullopt;
  return end;
}

std::optional<int> unreadInkBefore(const ReadWord& word, const GreyPicture& rest) {
  // A speck one column wide is no sign.
  for (int x = 0, end = std::min(word.left, rest.width) - 1; x < end; ++x) {
    if (inkInColumn(word, rest, x) && inkInColumn(word, rest, x + 1)) return x;
  }
  return std::nullopt;
}

bool mostlyUnread(const ReadWord& word, const GreyPicture& rest) {
  const int left = std::max(0, word.left), right = std::min(rest.width, word.right);
  int inked = 0;
  for (int x = left; x < right; ++x) inked += inkInColumn(word, rest, x) ? 1 : 0;
  // Strictly more than half: 6 of 10 columns; an empty range gives false.
  return 2 * inked > right - left;
}

}  // namespace tovek::recognition
