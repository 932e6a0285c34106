#include "platform/ruled_lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tovek::recognition {

namespace {

// Darker than this is ink of a line: light frames come out mid-grey.
constexpr std::uint8_t kLineInk = 192;

// For each pixel, the length of the run of line ink along the direction that
// steps `step` bytes, `count` lines of `length` pixels, each line starting
// `lineStep` bytes after the last.
std::vector<std::uint16_t> runLengths(const GreyPicture& picture, std::ptrdiff_t step,
                                      std::ptrdiff_t lineStep, int count, int length) {
  std::vector<std::uint16_t> runs(picture.pixels.size(), 0);
  for (int line = 0; line < count; ++line) {
    const std::ptrdiff_t first = line * lineStep;
    int start = 0;
    for (int i = 0; i <= length; ++i) {
      const bool ink = i < length && picture.pixels[first + i * step] < kLineInk;
      if (ink) continue;
      const auto run = static_cast<std::uint16_t>(std::min(i - start, 65535));
      for (int j = start; j < i; ++j) runs[first + j * step] = run;
      start = i + 1;
    }
  }
  return runs;
}

}  // namespace

void eraseRuledLines(GreyPicture& picture, double glyphHeight) {
  if (glyphHeight <= 0 || picture.width == 0 || picture.height == 0) return;
  const int width = picture.width, height = picture.height;
  const std::vector<std::uint16_t> along = runLengths(picture, 1, width, height, width);
  const std::vector<std::uint16_t> down = runLengths(picture, width, 1, width, height);
  const double longAlong = std::max(3 * glyphHeight, 12.0);
  const double longDown = std::max(2.5 * glyphHeight, 10.0);
  const int thin = std::max(2, static_cast<int>(glyphHeight / 9));
  // The faint anti-aliased edges beside a line go with it: Tesseract's own
  // threshold would keep them as a line of their own.
  auto whitenFaint = [&picture](std::ptrdiff_t i) {
    if (picture.pixels[i] >= kLineInk) picture.pixels[i] = 255;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::ptrdiff_t i = std::ptrdiff_t{y} * width + x;
      const bool alongRule = along[i] >= longAlong && down[i] <= thin;
      const bool downRule = down[i] >= longDown && along[i] <= thin;
      if (!alongRule && !downRule) continue;
      picture.pixels[i] = 255;
      if (alongRule && y > 0) whitenFaint(i - width);
      if (alongRule && y + 1 < height) whitenFaint(i + width);
      if (downRule && x > 0) whitenFaint(i - 1);
      if (downRule && x + 1 < width) whitenFaint(i + 1);
    }
  }
}

}  // namespace tovek::recognition
