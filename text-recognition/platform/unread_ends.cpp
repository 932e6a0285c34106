#include "platform/unread_ends.hpp"

#include <algorithm>
#include <cstddef>

namespace tovek::recognition {

std::optional<int> unreadInkAfter(const ReadWord& word, const GreyPicture& rest, int letterGap) {
  const int top = std::max(0, word.top), bottom = std::min(rest.height, word.bottom);
  auto inkInColumn = [&](int x) {
    for (int y = top; y < bottom; ++y) {
      if (isInk(rest.pixels[static_cast<std::size_t>(y) * rest.width + x])) return true;
    }
    return false;
  };
  int columns = 0, end = 0;
  for (int x = std::max(0, word.right), last = word.right - 1; x < rest.width && x - last <= letterGap; ++x) {
    if (!inkInColumn(x)) continue;
    ++columns;
    last = x;
    end = x + 1;
  }
  if (columns < 2) return std::nullopt;
  return end;
}

}  // namespace tovek::recognition
