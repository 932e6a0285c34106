#include "platform/list_bullets.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tovek::recognition {

namespace {

constexpr std::array<std::string_view, 6> kBulletReadings{"+", "=", "*", "-", "~", "\u00b0"};

// A marker is at most this part of the height of the words beside it.
constexpr double kMostBulletPerWordHeight = 1.0 / 3;

bool readAsBullet(const ReadWord& word) {
  return std::find(kBulletReadings.begin(), kBulletReadings.end(), word.text) != kBulletReadings.end();
}

bool square(const ReadWord& word) {
  const int width = word.right - word.left, height = word.bottom - word.top;
  return std::abs(width - height) <= std::max(1, std::max(width, height) / 4);
}

}  // namespace

void dropListBullets(ReadLine& line) {
  std::vector<int> heights;
  for (const ReadWord& word : line.words) {
    if (!readAsBullet(word)) heights.push_back(word.bottom - word.top);
  }
  if (heights.empty()) return;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const double most = kMostBulletPerWordHeight * heights[heights.size() / 2];
  std::erase_if(line.words, [most](const ReadWord& word) {
    return readAsBullet(word) && square(word) && std::max(word.right - word.left, word.bottom - word.top) <= most;
  });
}

}  // namespace tovek::recognition
