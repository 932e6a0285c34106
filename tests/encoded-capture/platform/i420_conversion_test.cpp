#include "platform/i420_conversion.hpp"

#include <libyuv/convert.h>

#include <random>

#include <gtest/gtest.h>

namespace tovek {
namespace {

// The conversion in two bands on two threads gives exactly what libyuv
// gives for the whole frame at once, also where the bands meet on odd sizes.
TEST(I420Conversion, TwoBandsEqualOneWholeFrameConversion) {
  std::mt19937 random(4201);
  const struct {
    std::int32_t width, height;
  } sizes[] = {{64, 64}, {33, 65}, {101, 67}, {640, 99}, {7, 131}, {2, 2}, {3, 63}};
  for (const auto& size : sizes) {
    PixelBuffer source(size.width, size.height);
    for (auto& byte : source.bgra) byte = static_cast<std::uint8_t>(random());
    I420Picture banded(size.width, size.height);
    ASSERT_EQ(convertToI420(source, banded), 0);

    I420Picture whole(size.width, size.height);
    const std::int32_t chroma = whole.chromaWidth();
    ASSERT_EQ(libyuv::ARGBToI420(source.bgra.data(), source.stride(), whole.y.data(), size.width,
                                 whole.u.data(), chroma, whole.v.data(), chroma, size.width, size.height),
              0);
    EXPECT_EQ(banded.y, whole.y) << size.width << "x" << size.height;
    EXPECT_EQ(banded.u, whole.u) << size.width << "x" << size.height;
    EXPECT_EQ(banded.v, whole.v) << size.width << "x" << size.height;
  }
}

}  // namespace
}  // namespace tovek
