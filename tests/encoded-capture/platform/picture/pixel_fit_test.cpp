/*
 * Checks how a picture is scaled into another size: first the rectangle arithmetic alone, then
 * real pixels written through it. Sources are raw 32-bit pixels with a stride in bytes, and
 * results are read back from the output buffer as whole pixels, compared exactly where no blending
 * can alter them and within a tolerance elsewhere.
 */
#include "platform/picture/pixel_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tovek {
namespace {

std::uint32_t pixel(const PixelBuffer& b, int x, int y) {
  std::uint32_t value;
  std::memcpy(&value, b.bgra.data() + std::size_t(y) * std::size_t(b.stride()) + std::size_t(x) * 4, 4);
  return value;
}

// Bilinear filtering may shift a channel slightly at the picture's edges.
bool near(std::uint32_t a, std::uint32_t b) {
  // Each byte is compared as an int, since an unsigned difference would wrap; a gap of 2 still
  // passes.
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 2) return false;
  }
  return true;
}

TEST(PixelFit, FittedRectKeepsAspectAtTheTopLeft) {
  struct Case {
    double sw, sh, ow, oh;
    Rect want;
  };
  // The smaller of the two ratios decides: 200 × 100 into 160 × 160 gives min(0.8, 1.6), so 160 ×
  // 80.
  const Case cases[] = {
      {200, 100, 160, 160, {0, 0, 160, 80}},    // wide into square
      {100, 200, 160, 160, {0, 0, 80, 160}},    // tall into square
      {320, 240, 640, 480, {0, 0, 640, 480}},   // same aspect, upscaled
      {1000, 1, 64, 64, {0, 0, 64, 1}},         // never below one pixel
      {0, 10, 64, 64, {0, 0, 0, 0}},            // nothing to fit
  };
  for (const Case& c : cases) {
    const Rect got = fittedRect(c.sw, c.sh, c.ow, c.oh);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width) << c.sw << "x" << c.sh;
    EXPECT_EQ(got.height, c.want.height) << c.sw << "x" << c.sh;
  }
}

TEST(PixelFit, FitScalesIntoTheCornerAndBlackensTheRest) {
  // 4 × 2 source, left half one colour, right half another, with a padded stride.
  const std::uint32_t left = 0xFF102030, right = 0xFF405060;
  // Rows are 6 pixels (24 bytes) apart but only 4 wide; the filler would show up if the stride
  // were ignored.
  std::vector<std::uint32_t> source(2 * 6, 0xDEADBEEF);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) source[std::size_t(y * 6 + x)] = x < 2 ? left : right;
  }
  PixelBuffer out(8, 8);
  // Stale bytes, so black below the content proves it was written.
  std::fill(out.bgra.begin(), out.bgra.end(), 0x77);
  const Rect content = fitFrame({reinterpret_cast<const std::uint8_t*>(source.data()), 24, 4, 2}, out);
  EXPECT_EQ(content.width, 8);
  EXPECT_EQ(content.height, 4);
  EXPECT_TRUE(near(pixel(out, 1, 1), left));
  EXPECT_TRUE(near(pixel(out, 6, 2), right));
  EXPECT_EQ(pixel(out, 0, 4), 0xFF000000u);
  EXPECT_EQ(pixel(out, 7, 7), 0xFF000000u);
}

TEST(PixelFit, FillCopiesSameSizeAndStretchesOtherwise) {
  std::vector<std::uint32_t> source(4 * 4);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = 0xFF000000u | std::uint32_t(i);
  PixelBuffer same(4, 4);
  fillFrame({reinterpret_cast<const std::uint8_t*>(source.data()), 16, 4, 4}, same);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pixel(same, i % 4, i / 4), source[std::size_t(i)]);

  // One flat colour averages to itself, so even a scaled result can be compared exactly.
  std::vector<std::uint32_t> flat(4 * 4, 0xFF336699);
  PixelBuffer half(2, 2);
  fillFrame({reinterpret_cast<const std::uint8_t*>(flat.data()), 16, 4, 4}, half);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel(half, x, y), 0xFF336699u);
  }
}

}  // namespace
}  // namespace tovek
