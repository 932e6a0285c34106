// The screen content of the capture benchmarks' workloads, as pure functions
// of the screen size and a frame index N: the clients that draw it (the X
// client tovek-workload-content, the Wayland desktop's tovek-wayland-painter)
// and the program that re-renders the reference offline
// (tovek-workload-quality) share these definitions, so frame N's reference is
// exactly what the client drew for N.
//
// Every frame carries N as a block code at the screen's top-left corner:
// kCodeCells cells of kCell x kCell pixels in one row, black or white:
// guard white, black; 20 data bits, most significant first (white = 1); an
// even parity bit; guard black, white. The cells are aligned to the 16 x 16
// macroblock grid and large enough to survive H.264 at low bit rates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace workload {

constexpr int kCell = 32;
constexpr int kDataBits = 20;
constexpr int kCodeCells = 2 + kDataBits + 1 + 2;
constexpr int kCodeWidth = kCodeCells * kCell;
constexpr int kCodeHeight = kCell;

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

// The desktop wallpaper: soft gradients with a 4 x 4 px grain.
inline std::uint32_t wallpaper(int x, int y, int width, int height) {
  const int grain = static_cast<int>(hash(static_cast<std::uint32_t>(x / 4), static_cast<std::uint32_t>(y / 4)) & 31) - 16;
  const int r = clampByte(30 + 50 * y / height + grain);
  const int g = clampByte(70 + 70 * x / width + grain);
  const int b = clampByte(110 + 60 * (x + y) / (width + height) + grain);
  return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
}

// The index code's cells.
inline std::vector<Rect> codeRects(std::uint32_t n) {
  std::vector<bool> bits = {true, false};
  bool parity = false;
  for (int i = kDataBits - 1; i >= 0; --i) {
    const bool bit = (n >> i) & 1u;
    bits.push_back(bit);
    parity ^= bit;
  }
  bits.push_back(parity);
  bits.push_back(false);
  bits.push_back(true);
  std::vector<Rect> rects;
  for (int i = 0; i < kCodeCells; ++i) rects.push_back({i * kCell, 0, kCell, kCell, bits[i] ? 0xffffffu : 0u});
  return rects;
}

// The idle desktop's clock: HH:MM:SS in seven-segment digits on a dark panel,
// N seconds after 09:00:00.
inline std::vector<Rect> clockRects(std::uint32_t n, int width, int height) {
  const int dw = 40, dh = 72, t = 8, gap = 12, colonW = 16;
  const int panelW = 6 * dw + 5 * gap + 2 * colonW + 40, panelH = dh + 40;
  const int px = width - panelW - 40, py = height - panelH - 40;
  std::vector<Rect> rects = {{px, py, panelW, panelH, 0x202428u}};
  const std::uint32_t total = 9 * 3600 + n;
  const int digits[6] = {static_cast<int>(total / 3600 % 24 / 10), static_cast<int>(total / 3600 % 24 % 10),
                         static_cast<int>(total / 60 % 60 / 10),   static_cast<int>(total / 60 % 60 % 10),
                         static_cast<int>(total % 60 / 10),        static_cast<int>(total % 60 % 10)};
  // Segments a..g as bits 0..6.
  static const int kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  int x = px + 20;
  const int y = py + 20;
  const std::uint32_t on = 0xf0f0e0u;
  for (int i = 0; i < 6; ++i) {
    const int s = kSegments[digits[i]];
    const Rect seg[7] = {{x, y, dw, t, on},
                         {x + dw - t, y, t, dh / 2, on},
                         {x + dw - t, y + dh / 2, t, dh / 2, on},
                         {x, y + dh - t, dw, t, on},
                         {x, y + dh / 2, t, dh / 2, on},
                         {x, y, t, dh / 2, on},
                         {x, y + dh / 2 - t / 2, dw, t, on}};
    for (int k = 0; k < 7; ++k) {
      if (s >> k & 1) rects.push_back(seg[k]);
    }
    x += dw + gap;
    if (i == 1 || i == 3) {
      rects.push_back({x, y + dh / 3 - t / 2, t, t, on});
      rects.push_back({x, y + 2 * dh / 3 - t / 2, t, t, on});
      x += colonW;
    }
  }
  return rects;
}

// The full-screen animation of tovek-screen-animator: bars 64 px wide drifting
// 7 px a frame, in colours that turn over time.
inline std::vector<Rect> barRects(std::uint32_t frame, int width, int height) {
  std::vector<Rect> rects;
  for (int x = -64; x < width; x += 64) {
    const std::uint32_t colour = ((frame * 3 + static_cast<unsigned>(x)) * 0x010305u) & 0xffffffu;
    rects.push_back({x + static_cast<int>(frame * 7 % 64), 0, 64, height, colour});
  }
  return rects;
}

// The video-like window: a third of the screen each way, centred.
struct Area {
  int x, y, w, h;
};
inline Area videoArea(int width, int height) {
  const int w = width / 3 / 16 * 16, h = height / 3 / 16 * 16;
  return {(width - w) / 2 / 16 * 16, (height - h) / 2 / 16 * 16, w, h};
}

inline int triangle(int v) {
  v &= 511;
  return v < 256 ? v : 511 - v;
}

// Pixel (x, y) of the video window in frame N: drifting gradients under a
// moving 2 x 2 px grain, and a square crossing the picture.
inline std::uint32_t videoPixel(std::uint32_t n, int x, int y, int w, int h) {
  const int f = static_cast<int>(n);
  const int grain = static_cast<int>(hash(static_cast<std::uint32_t>((x + 3 * f) >> 1),
                                          static_cast<std::uint32_t>((y + f) >> 1)) & 63) - 32;
  int r = triangle(x * 512 / w + 6 * f) + grain;
  int g = triangle(y * 512 / h + 4 * f) + grain;
  int b = triangle((x + y) * 256 / w + 10 * f) + grain;
  const int side = h / 4, sx = (f * 5) % (w - side), sy = triangle(f * 3) * (h - side) / 255;
  if (x >= sx && x < sx + side && y >= sy && y < sy + side) {
    r = 250 - grain / 2;
    g = 200;
    b = 40;
  }
  return static_cast<std::uint32_t>(clampByte(r) << 16 | clampByte(g) << 8 | clampByte(b));
}

// Full-screen panning: the screen shows the texture panPixel from offset
// panOffset(N), which moves 6 px right and 2 px down a frame and wraps every
// 512 and 256 px (a cut). The texture is panMargin px larger each way.
constexpr int kPanMarginX = 512, kPanMarginY = 256;
inline Area panOffset(std::uint32_t n) {
  return {static_cast<int>(n * 6 % kPanMarginX), static_cast<int>(n * 2 % kPanMarginY), 0, 0};
}
inline std::uint32_t panPixel(int u, int v, int width, int height) {
  const int grain = static_cast<int>(hash(static_cast<std::uint32_t>(u >> 1), static_cast<std::uint32_t>(v >> 1)) & 63) - 32;
  const int r = triangle(u * 2048 / width) + grain, g = triangle(v * 1536 / height) + grain,
            b = triangle((u + 2 * v) * 1024 / width) + grain;
  return static_cast<std::uint32_t>(clampByte(r) << 16 | clampByte(g) << 8 | clampByte(b));
}

// The workloads: what the client draws besides a terminal.
enum class Mode { Idle, Video, Full, Pan, Overlay };

inline bool parseMode(const std::string& s, Mode& mode) {
  if (s == "idle") mode = Mode::Idle;
  else if (s == "video") mode = Mode::Video;
  else if (s == "full") mode = Mode::Full;
  else if (s == "pan") mode = Mode::Pan;
  else if (s == "overlay") mode = Mode::Overlay;
  else return false;
  return true;
}

}  // namespace workload
