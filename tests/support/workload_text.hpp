// Small monospaced pseudo-text for the capture benchmarks' text workloads:
// kGlyphs glyphs of 1-px strokes in 7 x 13 px cells (a body 5 px wide and 6 px
// high, some with ascenders or descenders), set in words and lines of varying
// length. Not a font, but it has a font's density of thin strokes and blank
// runs, which is what makes small text hard to compress.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "support/workload_canvas.hpp"

namespace workload {

constexpr int kGlyphWidth = 7, kGlyphHeight = 13, kLinePitch = 13;
constexpr int kGlyphs = 64;
constexpr int kSpace = -1;

// Glyph G's rows, bit x set where column x is inked.
inline std::array<std::uint8_t, kGlyphHeight> glyphRows(int g) {
  const std::uint32_t h = hash(static_cast<std::uint32_t>(g), 0x61u);
  // Strokes: left, middle and right stems; top, middle and bottom bars; a diagonal.
  unsigned strokes = h & 0x7f;
  if (std::bitset<7>(strokes).count() < 3) strokes |= 0x19;
  while (std::bitset<7>(strokes).count() > 4) strokes &= strokes - 1;
  const bool ascender = (h >> 8) % 4 == 0, descender = !ascender && (h >> 12) % 6 == 0;
  std::array<std::uint8_t, kGlyphHeight> rows{};
  auto stem = [&](int x, int from, int to) {
    for (int y = from; y <= to; ++y) rows[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(1u << x);
  };
  auto bar = [&](int y) { rows[static_cast<std::size_t>(y)] |= 0x3e; };
  if (strokes & 1) stem(1, ascender ? 1 : 4, 9);
  if (strokes & 2) stem(3, 4, 9);
  if (strokes & 4) stem(5, 4, descender ? 11 : 9);
  if (strokes & 8) bar(4);
  if (strokes & 16) bar(9);
  if (strokes & 32) bar(6 + static_cast<int>(h >> 20 & 1));
  if (strokes & 64) {
    for (int i = 0; i < 5; ++i) rows[static_cast<std::size_t>(9 - i)] |= static_cast<std::uint8_t>(1u << (1 + i));
  }
  if (ascender && !(strokes & 1)) stem(5, 1, 9);
  if (descender && !(strokes & 4)) stem(1, 4, 11);
  return rows;
}

// Every glyph's rows, worked out once.
inline const std::array<std::uint8_t, kGlyphHeight>& glyph(int g) {
  static const auto table = [] {
    std::array<std::array<std::uint8_t, kGlyphHeight>, kGlyphs> t{};
    for (int i = 0; i < kGlyphs; ++i) t[static_cast<std::size_t>(i)] = glyphRows(i);
    return t;
  }();
  return table[static_cast<std::size_t>(g)];
}

// Glyph G (kSpace draws nothing) in INK with its cell's top-left at (X, Y).
inline void drawGlyph(Canvas& canvas, int g, int x, int y, std::uint32_t ink) {
  if (g == kSpace) return;
  const auto& rows = glyph(g);
  for (int j = 0; j < kGlyphHeight; ++j) {
    if (y + j < 0 || y + j >= canvas.height) continue;
    for (int i = 0; i < kGlyphWidth; ++i) {
      if (rows[static_cast<std::size_t>(j)] >> i & 1 && x + i >= 0 && x + i < canvas.width)
        canvas.row(y + j)[x + i] = ink;
    }
  }
}

// Words of 1 to 9 glyphs, one space apart, never cut at the end.
inline std::vector<int> words(std::uint32_t seed, int length) {
  std::vector<int> cells;
  for (std::uint32_t w = 0;; ++w) {
    const std::uint32_t h = hash(seed, w);
    const int size = 1 + static_cast<int>(h % 5 + h / 5 % 5);
    if (static_cast<int>(cells.size()) + size > length) break;
    for (int i = 0; i < size; ++i) cells.push_back(static_cast<int>(hash(h, static_cast<std::uint32_t>(i)) % kGlyphs));
    cells.push_back(kSpace);
  }
  if (!cells.empty()) cells.pop_back();
  return cells;
}

// Line LINE of a text SEED, at most COLUMNS cells: most lines nearly full,
// some short, a few empty (paragraph ends).
inline std::vector<int> textLine(std::uint32_t seed, int line, int columns) {
  const std::uint32_t h = hash(seed, static_cast<std::uint32_t>(line));
  const int kind = static_cast<int>(h % 10);
  if (kind == 0) return {};
  const int percent = kind < 3 ? 20 + static_cast<int>(h / 10 % 40) : 80 + static_cast<int>(h / 10 % 21);
  return words(h, columns * percent / 100);
}

// LINES lines of text SEED in INK from (X, Y), COLUMNS cells wide.
inline void drawText(Canvas& canvas, std::uint32_t seed, int x, int y, int lines, int columns, std::uint32_t ink) {
  for (int l = 0; l < lines; ++l) {
    const std::vector<int> cells = textLine(seed, l, columns);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      drawGlyph(canvas, cells[c], x + static_cast<int>(c) * kGlyphWidth, y + l * kLinePitch, ink);
    }
  }
}

}  // namespace workload
