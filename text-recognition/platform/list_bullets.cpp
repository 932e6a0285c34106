#include "platform/list_bullets.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace tovek::recognition {

namespace {

constexpr std::array<std::string_view, 6> kBulletReadings{"+", "=", "*", "-", "~", "\u00b0"};

// A marker is at most this part of the height of the words beside it; a
// solid one (a filled square or disc, at least kSolid of its box inked) up
// to kMostSolidBulletPerWordHeight: the strokes of a "+" or "*" of text
// ink far less of their box, however small the text.
constexpr double kMostBulletPerWordHeight = 1.0 / 3;
constexpr double kMostSolidBulletPerWordHeight = 0.5;
constexpr double kSolid = 0.7;

bool readAsBullet(const ReadWord& word) {
  return std::find(kBulletReadings.begin(), kBulletReadings.end(), word.text) != kBulletReadings.end();
}

bool square(const ReadWord& word) {
  const int width = word.right - word.left, height = word.bottom - word.top;
  return std::abs(width - height) <= std::max(1, std::max(width, height) / 4);
}

bool solid(const ReadWord& word, const GreyPicture& picture) {
  const int left = std::max(0, word.left), right = std::min(picture.width, word.right);
  const int top = std::max(0, word.top), bottom = std::min(picture.height, word.bottom);
  if (right <= left || bottom <= top) return false;
  // Of the box its ink spans: a box taken round a blurred marker's halo
  // is larger.
  std::int64_t ink = 0;
  int inkLeft = right, inkRight = left, inkTop = bottom, inkBottom = top;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    for (int x = left; x < right; ++x) {
      if (!isInk(row[x])) continue;
      ++ink;
      inkLeft = std::min(inkLeft, x);
      inkRight = std::max(inkRight, x + 1);
      inkTop = std::min(inkTop, y);
      inkBottom = std::max(inkBottom, y + 1);
    }
  }
  return ink > 0 && static_cast<double>(ink) >= kSolid * (inkRight - inkLeft) * (inkBottom - inkTop);
}

}  // namespace

void dropListBullets(ReadLine& line, const GreyPicture& picture) {
  std::vector<int> heights;
  for (const ReadWord& word : line.words) {
    if (!readAsBullet(word)) heights.push_back(word.bottom - word.top);
  }
  if (heights.empty()) return;
  const int height = median(std::move(heights));
  std::erase_if(line.words, [&](const ReadWord& word) {
    if (!readAsBullet(word) || !square(word)) return false;
    const int size = std::max(word.right - word.left, word.bottom - word.top);
    return size <= kMostBulletPerWordHeight * height ||
           (size <= kMostSolidBulletPerWordHeight * height && solid(word, picture));
  });
}

}  // namespace tovek::recognition
