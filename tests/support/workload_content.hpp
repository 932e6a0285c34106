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

#include "support/workload_canvas.hpp"
#include "support/workload_text.hpp"

namespace workload {

constexpr int kCell = 32;
constexpr int kDataBits = 20;
constexpr int kCodeCells = 2 + kDataBits + 1 + 2;
constexpr int kCodeWidth = kCodeCells * kCell;
constexpr int kCodeHeight = kCell;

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

// Dense scrolling text: a page of small black-on-white text filling the
// screen, shown from kScrollStep px further down each frame, with a colour
// patch moving kPatchStep px a frame over it; every kScrollLoop frames the
// whole starts again from the first page (a scene change).
constexpr int kScrollStep = 3, kScrollLoop = 40, kPatchStep = 12, kPatchWidth = 240, kPatchHeight = 180;
inline int scrollOffset(std::uint32_t n) { return kScrollStep * static_cast<int>(n % kScrollLoop); }
inline Area patchArea(std::uint32_t n, int width, int height) {
  return {width / 4 + kPatchStep * static_cast<int>(n % kScrollLoop), height / 3, kPatchWidth, kPatchHeight};
}
// A WIDTH x HEIGHT page of text; the same text at any height.
inline Canvas textPage(int width, int height) {
  Canvas page(width, height, 0xffffffu);
  drawText(page, 1, 6, 3, height / kLinePitch + 1, (width - 12) / kGlyphWidth, 0);
  return page;
}
// Tall enough for every offset of the loop.
inline Canvas scrollPage(int width, int height) {
  return textPage(width, height + kScrollStep * (kScrollLoop - 1));
}
inline Canvas colourPatch() {
  Canvas patch(kPatchWidth, kPatchHeight);
  patch.paint([](int x, int y) {
    const int grain =
        static_cast<int>(hash(static_cast<std::uint32_t>(x >> 1), static_cast<std::uint32_t>(y >> 1)) & 31) - 16;
    return static_cast<std::uint32_t>(clampByte(255 * x / kPatchWidth + grain) << 16 |
                                      clampByte(255 * y / kPatchHeight + grain) << 8 |
                                      clampByte(triangle((x + y) * 3) + grain));
  });
  return patch;
}

// Typing: an editor with some text, one glyph more every kTypingFrames frames
// at a cursor, wrapping at the end of a line; once the typing area is full it
// is cleared and typing starts again at its top.
constexpr int kTypingFrames = 2;
constexpr int kStatusBarHeight = 24, kTabBarHeight = 36, kGutterWidth = 48, kTextLeft = 56, kTextTop = 44;
constexpr std::uint32_t kEditorGround = 0xfafaf7u, kEditorInk = 0x24292eu;
struct TypingArea {
  int x, y, columns, rows;
  int capacity() const { return columns * rows; }
};
inline int editorColumns(int width) { return std::clamp((width - kTextLeft - 8) / kGlyphWidth, 1, 110); }
inline int editorTextLines(int height) {
  return std::max(0, (height - kTextTop - kStatusBarHeight) * 45 / 100 / kLinePitch);
}
inline TypingArea typingArea(int width, int height) {
  const int y = kTextTop + (editorTextLines(height) + 1) * kLinePitch;
  return {kTextLeft, y, editorColumns(width), std::max(1, (height - kStatusBarHeight - 4 - y) / kLinePitch)};
}
// The editor before anything is typed.
inline Canvas editorGround(int width, int height) {
  Canvas editor(width, height, kEditorGround);
  editor.fill({{0, 0, width, kTabBarHeight, 0xe3e5eau},
               {kCodeWidth + 16, 6, 180, kTabBarHeight - 6, kEditorGround},
               {0, kTabBarHeight, kGutterWidth, height - kTabBarHeight - kStatusBarHeight, 0xefefeau},
               {0, height - kStatusBarHeight, width, kStatusBarHeight, 0x3c5a99u}});
  drawText(editor, 2, kTextLeft, kTextTop, editorTextLines(height), editorColumns(width), kEditorInk);
  return editor;
}
// What gets typed, one cell per glyph or space.
inline std::vector<int> typedText(const TypingArea& area) {
  std::vector<int> cells = words(3, area.capacity());
  cells.resize(static_cast<std::size_t>(area.capacity()), kSpace);
  return cells;
}
// How many cells of the typed text frame N shows.
inline int typedCount(std::uint32_t n, const TypingArea& area) {
  return static_cast<int>(n / kTypingFrames % static_cast<std::uint32_t>(area.capacity()));
}
inline Area typedCell(int i, const TypingArea& area) {
  return {area.x + i % area.columns * kGlyphWidth, area.y + i / area.columns * kLinePitch, kGlyphWidth, kGlyphHeight};
}
// The cursor before cell I: in the blank columns between two glyphs.
inline Rect cursorRect(int i, const TypingArea& area) {
  const Area cell = typedCell(i, area);
  return {cell.x - 1, cell.y, 2, kGlyphHeight, 0x1f1f1fu};
}

// Switching applications: a page of text and a colourful desktop with
// windows, in turn, each held still for one and a half seconds.
inline std::uint32_t switchPeriod(int fps) { return static_cast<std::uint32_t>(std::max(1, fps * 3 / 2)); }
inline int switchScreen(std::uint32_t n, int fps) { return static_cast<int>(n / switchPeriod(fps) % 2); }
inline Canvas desktopScreen(int width, int height) {
  Canvas desktop(width, height);
  desktop.paint([&](int x, int y) { return wallpaper(x, y, width, height); });
  const int title = 28;
  // A picture viewer.
  const Area photo = {width * 6 / 100, height * 8 / 100, width * 46 / 100, height * 52 / 100};
  desktop.fill({{photo.x, photo.y, photo.w, title, 0x2d2f3au},
                {photo.x + 10, photo.y + 9, 10, 10, 0xff5f57u},
                {photo.x + 26, photo.y + 9, 10, 10, 0xfebc2eu},
                {photo.x + 42, photo.y + 9, 10, 10, 0x28c840u}});
  Canvas picture(photo.w, photo.h - title);
  picture.paint([&](int x, int y) { return videoPixel(0, x, y, picture.width, picture.height); });
  desktop.paste(picture, photo.x, photo.y + title);
  // A spreadsheet over it.
  const Area sheet = {width * 40 / 100, height * 36 / 100, width * 52 / 100, height * 50 / 100};
  desktop.fill({{sheet.x, sheet.y, sheet.w, title, 0x3a5ba0u},
                {sheet.x, sheet.y + title, sheet.w, sheet.h - title, 0xffffffu}});
  const int cellW = 96, cellH = 22;
  Canvas cells(sheet.w, sheet.h - title, 0xc8c8c8u);
  for (int row = 0; row * cellH < cells.height; ++row) {
    for (int col = 0; col * cellW < cells.width; ++col) {
      const std::uint32_t h = hash(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row) + 7777u);
      const std::uint32_t ground =
          h % 4 == 0 ? (0x9fu + (h >> 8 & 0x3f)) << 16 | (0xbfu + (h >> 14 & 0x3f)) << 8 | 0xd0u : 0xffffffu;
      cells.fill({col * cellW + 1, row * cellH + 1, cellW - 1, cellH - 1, ground});
      if (h % 3 != 0) {
        const std::vector<int> text = words(h, 6 + static_cast<int>(h >> 20) % 6);
        for (std::size_t c = 0; c < text.size(); ++c) {
          drawGlyph(cells, text[c], col * cellW + 4 + static_cast<int>(c) * kGlyphWidth, row * cellH + 5, kEditorInk);
        }
      }
    }
  }
  desktop.paste(cells, sheet.x, sheet.y + title);
  // A task bar.
  desktop.fill({0, height - 44, width, 44, 0x1e1e28u});
  for (int i = 0; i < 8; ++i) {
    desktop.fill({12 + i * 44, height - 38, 32, 32, hash(static_cast<std::uint32_t>(i), 99u) & 0xffffffu});
  }
  return desktop;
}

// The workloads: what the client draws besides a terminal.
enum class Mode { Idle, Typing, Scroll, Switch, Video, Full, Pan, Overlay };
constexpr const char* kModeNames = "idle|typing|scroll|switch|video|full|pan|overlay";

inline bool parseMode(const std::string& s, Mode& mode) {
  if (s == "idle") mode = Mode::Idle;
  else if (s == "typing") mode = Mode::Typing;
  else if (s == "scroll") mode = Mode::Scroll;
  else if (s == "switch") mode = Mode::Switch;
  else if (s == "video") mode = Mode::Video;
  else if (s == "full") mode = Mode::Full;
  else if (s == "pan") mode = Mode::Pan;
  else if (s == "overlay") mode = Mode::Overlay;
  else return false;
  return true;
}

// Whether N counts seconds (a screen that changes once a second) rather than
// frames.
inline bool countsSeconds(Mode mode) { return mode == Mode::Idle || mode == Mode::Overlay; }

// The frames from one scene cut to the next, where they come evenly; 0
// where they come unevenly (pan's wraps) or not at all.
inline std::uint32_t scenePeriod(Mode mode, int fps) {
  switch (mode) {
    case Mode::Scroll: return static_cast<std::uint32_t>(kScrollLoop);
    case Mode::Switch: return switchPeriod(fps);
    default: return 0;
  }
}

// Whether frame N starts a new scene: the screen jumps rather than moves.
inline bool sceneCut(Mode mode, std::uint32_t n, int fps) {
  if (n == 0) return false;
  switch (mode) {
    case Mode::Scroll:
    case Mode::Switch: return n % scenePeriod(mode, fps) == 0;
    case Mode::Pan: return panOffset(n).x < panOffset(n - 1).x || panOffset(n).y < panOffset(n - 1).y;
    default: return false;
  }
}

}  // namespace workload
