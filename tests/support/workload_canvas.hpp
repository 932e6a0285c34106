// The drawing vocabulary of the capture benchmarks' workloads
// (workload_content.hpp): filled rectangles, and pictures held in memory that
// the drawing clients upload once and the offline programs compose frames on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace workload {

struct Rect {
  int x, y, w, h;
  std::uint32_t rgb;  // 0xRRGGBB
};

// R cut to a WIDTH x HEIGHT screen; w or h is 0 when nothing is left.
inline Rect clipped(const Rect& r, int width, int height) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
  return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0), r.rgb};
}

inline std::uint32_t hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  return h ^ (h >> 15);
}

inline int clampByte(int v) { return std::clamp(v, 0, 255); }

// A picture of 0xRRGGBB pixels, row by row; in memory the byte order of
// libyuv's ARGB and of a 24-bit X visual.
struct Canvas {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  Canvas() = default;
  Canvas(int w, int h, std::uint32_t ground = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), ground) {}

  std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
  const std::uint32_t* row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  }
  std::uint32_t at(int x, int y) const { return row(y)[x]; }

  template <typename Pixel>
  void paint(Pixel pixel) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row(y)[x] = pixel(x, y);
    }
  }
  void fill(const Rect& rect) {
    const Rect r = clipped(rect, width, height);
    for (int y = r.y; y < r.y + r.h; ++y) std::fill(row(y) + r.x, row(y) + r.x + r.w, r.rgb);
  }
  void fill(const std::vector<Rect>& rects) {
    for (const Rect& r : rects) fill(r);
  }
  // FROM's part starting at (FROM_X, FROM_Y) put at (X, Y), cut to both.
  void paste(const Canvas& from, int x, int y, int fromX = 0, int fromY = 0) {
    const int left = std::max({0, -x, -fromX}), top = std::max({0, -y, -fromY});
    const int w = std::min(from.width - fromX, width - x), h = std::min(from.height - fromY, height - y);
    for (int j = top; j < h; ++j) {
      if (left < w)
        std::copy(from.row(fromY + j) + fromX + left, from.row(fromY + j) + fromX + w, row(y + j) + x + left);
    }
  }
};

}  // namespace workload
