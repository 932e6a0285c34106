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
  auto ink = [&picture](std::ptrdiff_t i) { return picture.pixels[i] < kLineInk; };
  // Whether pixel `i` of a long run is part of a line rather than of a
  // stroke crossing it: the line is thin there, and ink does not go on past
  // it on both sides (a descender through an underline does; a full stop
  // sitting on it does not, nor a letter touching a rule).
  auto onLine = [&](std::ptrdiff_t i, std::ptrdiff_t across, int before, int after,
                    const std::vector<std::uint16_t>& runs, double longRun) {
    // No further than a rule is thick: a solid block would be walked across
    // at every pixel.
    int first = 0, last = 0;
    while (first <= thin && first < before && ink(i - (first + 1) * across) &&
           runs[i - (first + 1) * across] >= longRun) {
      ++first;
    }
    while (first + last <= thin && last < after && ink(i + (last + 1) * across) &&
           runs[i + (last + 1) * across] >= longRun) {
      ++last;
    }
    if (first + 1 + last > thin) return false;
    const bool inkBefore = first < before && ink(i - (first + 1) * across);
    const bool inkAfter = last < after && ink(i + (last + 1) * across);
    return !(inkBefore && inkAfter);
  };
  // The faint anti-aliased edges beside a line go with it: Tesseract's own
  // threshold would keep them as a line of their own.
  auto whitenFaint = [&picture](std::ptrdiff_t i) {
    if (picture.pixels[i] >= kLineInk) picture.pixels[i] = 255;
  };
  std::vector<std::ptrdiff_t> lines;
  std::vector<bool> alongRule;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::ptrdiff_t i = std::ptrdiff_t{y} * width + x;
      if (!ink(i)) continue;
      const bool a = along[i] >= longAlong && onLine(i, width, y, height - 1 - y, along, longAlong);
      const bool d = !a && down[i] >= longDown && onLine(i, 1, x, width - 1 - x, down, longDown);
      if (!a && !d) continue;
      lines.push_back(i);
      alongRule.push_back(a);
    }
  }
  // Whitened only once all are found, so that each pixel is judged on the
  // picture as it was.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::ptrdiff_t i = lines[k];
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    picture.pixels[i] = 255;
    if (alongRule[k] && y > 0) whitenFaint(i - width);
    if (alongRule[k] && y + 1 < height) whitenFaint(i + width);
    if (!alongRule[k] && x > 0) whitenFaint(i - 1);
    if (!alongRule[k] && x + 1 < width) whitenFaint(i + 1);
  }
}

}  // namespace tovek::recognition
