#include "platform/picture/vertical_shift.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace tovek {

namespace {

// Changed macroblocks sampled, spread over all of them: enough for a vote,
// few enough that a picture of full-screen motion costs microseconds.
constexpr std::size_t kProbes = 64;
// A probe compares one row of its macroblock's width.
constexpr std::int32_t kBlock = 16;
// Probes that must find their row at the same distance.
constexpr int kLeastVotes = 3;

bool flat(const std::uint8_t* row, std::int32_t length) {
  return std::all_of(row + 1, row + length, [first = row[0]](std::uint8_t v) { return v == first; });
}

}  // namespace

int verticalShift(const std::uint8_t* before, const std::uint8_t* now, std::int32_t width, std::int32_t height,
                  const std::vector<std::uint8_t>& unchanged) {
  const std::int32_t columns = (width + kBlock - 1) / kBlock;
  const auto changed = static_cast<std::size_t>(std::count(unchanged.begin(), unchanged.end(), 0));
  std::array<int, 2 * kMaxVerticalShift + 1> votes{};
  int probes = 0;
  const std::size_t step = std::max<std::size_t>(1, changed / kProbes);
  std::size_t seen = 0;  // changed macroblocks met so far
  for (std::size_t i = 0; i < unchanged.size(); ++i) {
    if (unchanged[i] != 0 || seen++ % step != 0) continue;
    const std::int32_t x = static_cast<std::int32_t>(i) % columns * kBlock;
    const std::int32_t top = static_cast<std::int32_t>(i) / columns * kBlock;
    const std::int32_t length = std::min(kBlock, width - x);
    // A flat row matches wherever the ground does, and an unchanged one
    // tells nothing: the probe takes the first row of its macroblock that
    // is neither.
    for (std::int32_t y = top; y < std::min(top + kBlock, height); ++y) {
      const std::uint8_t* row = now + static_cast<std::size_t>(y) * width + x;
      if (flat(row, length) || std::memcmp(row, before + static_cast<std::size_t>(y) * width + x, length) == 0) {
        continue;
      }
      ++probes;
      // A row repeated in the picture before (the same text on several
      // lines) is found at each of its distances; the scroll's distance is
      // the one every such probe finds.
      for (int d = std::max(-kMaxVerticalShift, -y); d <= std::min(kMaxVerticalShift, height - 1 - y); ++d) {
        if (std::memcmp(row, before + static_cast<std::size_t>(y + d) * width + x, length) == 0) {
          ++votes[static_cast<std::size_t>(d + kMaxVerticalShift)];
        }
      }
      break;
    }
  }
  // Most probes of a scroll find their row moved; those of what scrolled
  // into view, and of other changes beside it, do not. Of distances found
  // as often, the shortest: rows repeated at a line's distance also match
  // two lines away.
  int best = 0;
  for (int d = 1; d <= kMaxVerticalShift; ++d) {
    for (const int candidate : {d, -d}) {
      if (votes[static_cast<std::size_t>(candidate + kMaxVerticalShift)] >
          votes[static_cast<std::size_t>(best + kMaxVerticalShift)]) {
        best = candidate;
      }
    }
  }
  const int most = votes[static_cast<std::size_t>(best + kMaxVerticalShift)];
  return most >= kLeastVotes && 3 * most >= probes ? best : 0;
}

}  // namespace tovek
