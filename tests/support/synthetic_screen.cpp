/*
 * Paints a repeatable fake desktop into BGRA pixels. The constructor draws the still part once, a
 * gradient with two windows of text, into background_; draw() copies that and adds a line being
 * typed and a moving noisy box, both computed from the size and the frame index. Nothing is
 * carried from frame to frame, so frames can be drawn in any order. What looks random comes from
 * mix(), so the same size and index give the same picture.
 */
#include "support/synthetic_screen.hpp"

#include <algorithm>
#include <cstring>

namespace tovek::testing {

namespace {

constexpr std::int32_t kGlyphWidth = 6;
constexpr std::int32_t kGlyphHeight = 9;
constexpr std::int32_t kCellWidth = 8;
constexpr std::int32_t kLineHeight = 14;

// Scrambles the bits so that neighbouring seeds give unrelated patterns, without any state. Zero
// maps to zero.
std::uint32_t mix(std::uint32_t value) {
  value ^= value >> 16;
  value *= 0x7feb352d;
  value ^= value >> 15;
  value *= 0x846ca68b;
  value ^= value >> 16;
  return value;
}

void put(PixelBuffer& picture, std::int32_t x, std::int32_t y, std::uint8_t b, std::uint8_t g,
         std::uint8_t r) {
  // No bounds check here: callers must clip. Rows are packed, so at width 100 the pixel x=2, y=1
  // starts at byte 408.
  auto* pixel = picture.bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                       static_cast<std::size_t>(x)) * 4;
  pixel[0] = b;
  pixel[1] = g;
  pixel[2] = r;
  pixel[3] = 255;
}

// A glyph-like bitmap: strokes chosen by `seed`, dark on the light page.
void drawGlyph(PixelBuffer& picture, std::int32_t left, std::int32_t top, std::uint32_t seed) {
  const std::uint32_t bits = mix(seed);
  if ((bits & 7) == 0) return;  // a space
  for (std::int32_t y = 0; y < kGlyphHeight && top + y < picture.height; ++y) {
    for (std::int32_t x = 0; x < kGlyphWidth && left + x < picture.width; ++x) {
      const bool stem = (x == 1 && (bits & 8)) || (x == 4 && (bits & 16));
      const bool bar = (y == 0 && (bits & 32)) || (y == 4 && (bits & 64)) || (y == 8 && (bits & 128));
      // x * 31 + y differs for each cell of the glyph because y stays below 31; about one cell in
      // five gets a dot.
      const bool dot = mix(seed ^ static_cast<std::uint32_t>(x * 31 + y)) % 5 == 0;
      if (stem || bar || dot) put(picture, left + x, top + y, 40, 36, 32);
    }
  }
}

void drawText(PixelBuffer& picture, std::int32_t left, std::int32_t top, std::int32_t right,
              std::int32_t bottom, std::uint32_t seed) {
  for (std::int32_t line = top; line + kLineHeight <= bottom; line += kLineHeight) {
    // Lines fill 50 to 99 percent of the width: 400 pixels at 70 percent give 280, or 35 glyph
    // cells.
    const std::int32_t length = (right - left) * static_cast<std::int32_t>(50 + mix(seed + static_cast<std::uint32_t>(line)) % 50) / 100;
    for (std::int32_t x = left; x + kCellWidth <= left + length; x += kCellWidth) {
      drawGlyph(picture, x, line + 2, seed ^ static_cast<std::uint32_t>(line * 7919 + x));
    }
  }
}

void fill(PixelBuffer& picture, std::int32_t left, std::int32_t top, std::int32_t right,
          std::int32_t bottom, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  for (std::int32_t y = std::max(top, 0); y < std::min(bottom, picture.height); ++y) {
    for (std::int32_t x = std::max(left, 0); x < std::min(right, picture.width); ++x) put(picture, x, y, b, g, r);
  }
}

}  // namespace

SyntheticScreen::SyntheticScreen(std::int32_t width, std::int32_t height) : background_(width, height) {
  // Desktop: a soft vertical gradient.
  for (std::int32_t y = 0; y < height; ++y) {
    // Runs from 90 at the top to just under 150, so subtracting 30 below cannot wrap.
    const auto shade = static_cast<std::uint8_t>(90 + 60 * y / std::max(height, 1));
    fill(background_, 0, y, width, y + 1, shade, static_cast<std::uint8_t>(shade - 30), 40);
  }
  // Two windows with title bars and pages of text.
  const std::int32_t windows[2][4] = {{width / 20, height / 12, width / 2, height * 9 / 10},
                                      {width * 11 / 20, height / 8, width * 19 / 20, height * 7 / 10}};
  for (std::uint32_t i = 0; i < 2; ++i) {
    const auto& w = windows[i];
    fill(background_, w[0], w[1], w[2], w[1] + 24, 230, 220, 210);
    fill(background_, w[0], w[1] + 24, w[2], w[3], 255, 255, 255);
    drawText(background_, w[0] + 8, w[1] + 32, w[2] - 8, w[3] - 8, 1234 + i);
  }
}

void SyntheticScreen::draw(std::int64_t index, PixelBuffer& target) const {
  // The target must have the background's width and height; the copy is sized by the background.
  std::memcpy(target.bgra.data(), background_.bgra.data(), background_.bgra.size());
  const std::int32_t width = target.width;
  const std::int32_t height = target.height;
  const auto frame = static_cast<std::uint32_t>(index);

  // A line being typed at the foot of the first window, a glyph per frame.
  const std::int32_t typedTop = height * 9 / 10 - 3 * kLineHeight;
  const std::int32_t typedLeft = width / 20 + 8;
  const std::int32_t typedWidth = width / 2 - width / 20 - 16;
  const std::int32_t cells = std::max(typedWidth / kCellWidth, 1);
  fill(target, typedLeft, typedTop, typedLeft + typedWidth, typedTop + kLineHeight, 255, 255, 255);
  // At width 1920 the line has 106 cells, so frame 250 is on page 2 and has reached its 39th cell.
  // A new page changes the seeds and so the text.
  const std::uint32_t typed = frame % static_cast<std::uint32_t>(cells);
  const std::uint32_t page = frame / static_cast<std::uint32_t>(cells);
  for (std::uint32_t c = 0; c <= typed; ++c) {
    drawGlyph(target, typedLeft + static_cast<std::int32_t>(c) * kCellWidth, typedTop + 2, page * 977 + c);
  }

  // A picture region (a video, an animation) sliding across the screen; its
  // own content changes every frame as well.
  const std::int32_t boxWidth = width / 4;
  const std::int32_t boxHeight = height / 4;
  const std::int32_t travel = std::max(width - boxWidth, 1);
  const std::int32_t step = std::max(width / 240, 1);
  // The box goes there and back. At width 1920 travel is 1440 and step 8, so frame 200 has phase
  // 1600 and left 1280, on its way back. The index must not be negative: left would be too, and
  // the loops below do not clip that side.
  const std::int32_t phase = static_cast<std::int32_t>((index * step) % (2 * travel));
  const std::int32_t left = phase < travel ? phase : 2 * travel - phase;
  const std::int32_t top = height / 2;
  for (std::int32_t y = 0; y < boxHeight && top + y < height; ++y) {
    for (std::int32_t x = 0; x < boxWidth; ++x) {
      // The frame number enters the hash, so the grain, 0 to 31, is a new noise pattern in the
      // next frame.
      const std::uint32_t grain = mix(static_cast<std::uint32_t>(y * boxWidth + x) ^ (frame * 0x9e3779b9u)) & 31;
      put(target, left + x, top + y, static_cast<std::uint8_t>((x * 255 / boxWidth + frame * 3) & 255),
          static_cast<std::uint8_t>((y * 255 / boxHeight + grain) & 255),
          static_cast<std::uint8_t>((128 + grain * 4 + frame) & 255));
    }
  }
}

}  // namespace tovek::testing
