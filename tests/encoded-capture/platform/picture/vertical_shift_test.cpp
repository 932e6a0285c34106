// Scrolls found between the pictures an UnchangedMacroblocks compares, as
// the encoder is told of them.
#include "platform/picture/vertical_shift.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/picture/unchanged_macroblocks.hpp"

namespace tovek {
namespace {

// Luma of a text-like page: dark marks on a light ground, different on
// every row, with blank rows between lines of `pitch` rows. The page is
// indexed from `top`, so that a picture of it at another top is the same
// page scrolled.
std::uint8_t pageLuma(std::int32_t x, std::int32_t pageRow, std::int32_t pitch) {
  if (pageRow % pitch >= pitch - 4) return 235;
  // A mixing hash: rows of a linear one repeat each other at some distances.
  std::uint32_t hash = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(pageRow) * 0x85EBCA77u;
  hash ^= hash >> 15;
  hash *= 0x2C1B3C6Du;
  hash ^= hash >> 12;
  return hash % 8 < 3 ? 30 : 235;
}

// The same marks on every line but its first 16 columns, which number it: a
// log of identical messages.
std::uint8_t repeatedLineLuma(std::int32_t x, std::int32_t pageRow, std::int32_t pitch) {
  return pageLuma(x, x < 16 ? pageRow : pageRow % pitch, pitch);
}

struct Case {
  std::string name;
  std::int32_t width, height;
  // The two pictures' luma at (x, y).
  std::function<std::uint8_t(std::int32_t x, std::int32_t y)> first, second;
  int shift;
};

TEST(VerticalShift, FindsTheDistanceTheChangedPartMoved) {
  using Luma = std::function<std::uint8_t(std::int32_t, std::int32_t)>;
  const auto page = [](std::int32_t top, std::int32_t pitch = 19) -> Luma {
    return [top, pitch](std::int32_t x, std::int32_t y) { return pageLuma(x, y + top, pitch); };
  };
  // A window (x 40 to 360, y 32 to 200) showing the page from `top`, over a
  // still ground of its own, with a clock at the top left that ticks.
  const auto window = [](std::int32_t top, std::uint8_t clock) -> Luma {
    return [top, clock](std::int32_t x, std::int32_t y) -> std::uint8_t {
      if (x < 24 && y < 12) return static_cast<std::uint8_t>(clock + (x * y) % 7);
      if (x >= 40 && x < 360 && y >= 32 && y < 200) return pageLuma(x, y - 32 + top, 19);
      return static_cast<std::uint8_t>((x * 13 + y * 29) % 61 + 100);
    };
  };
  const std::vector<Case> cases = {
      {"a line down the page", 320, 240, page(0), page(19), 19},
      {"two lines back up", 320, 240, page(57), page(19), -38},
      {"a few rows, odd width", 200, 120, page(10), page(13), 3},
      {"the longest shift looked for", 320, 240, page(0), page(kMaxVerticalShift), kMaxVerticalShift},
      {"beyond it", 320, 240, page(0), page(kMaxVerticalShift + 1), 0},
      {"a window scrolls beside a ticking clock", 400, 240, window(0, 40), window(19, 90), 19},
      // Every multiple of the line's height matches most rows; the line
      // numbers only the line's height.
      {"identical lines move a line", 320, 240,
       [](std::int32_t x, std::int32_t y) { return repeatedLineLuma(x, y, 19); },
       [](std::int32_t x, std::int32_t y) { return repeatedLineLuma(x, y + 19, 19); }, 19},
      {"new text, nothing moved", 320, 240, page(0),
       [](std::int32_t x, std::int32_t y) { return pageLuma(x + 5000, y, 19); }, 0},
      {"a flat fill", 320, 240, [](std::int32_t, std::int32_t) { return std::uint8_t{20}; },
       [](std::int32_t, std::int32_t) { return std::uint8_t{200}; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    I420Picture picture(c.width, c.height);
    UnchangedMacroblocks unchanged(c.width, c.height);
    for (const auto& luma : {c.first, c.second}) {
      for (std::int32_t y = 0; y < c.height; ++y) {
        for (std::int32_t x = 0; x < c.width; ++x) {
          picture.y[static_cast<std::size_t>(y) * c.width + x] = luma(x, y);
        }
      }
      unchanged.compare(picture);
    }
    EXPECT_EQ(unchanged.shift(), c.shift);
    // The picture kept for the next comparison is the second one.
    unchanged.compare(picture);
    EXPECT_EQ(unchanged.shift(), 0);
  }
}

}  // namespace
}  // namespace tovek
