#include "platform/x264/x264_compression.hpp"

#include <gtest/gtest.h>

namespace tovek {
namespace {

std::unique_ptr<CompressionSession> sessionOf(std::int32_t width, std::int32_t height,
                                              std::int32_t& status) {
  X264Compression compression;
  std::unique_ptr<CompressionSession> session;
  status = compression.createSession(width, height, [](std::int32_t, const EncodedSample*) {}, session);
  return session;
}

TEST(X264Session, SizesMustBePositiveAndEven) {
  const struct {
    std::int32_t width, height, status;
  } cases[] = {{2, 2, 0},       {7680, 7680, 0}, {0, 48, kX264InvalidDimensions},
               {64, -2, kX264InvalidDimensions}, {63, 48, kX264InvalidDimensions},
               {64, 47, kX264InvalidDimensions}};
  for (const auto& c : cases) {
    std::int32_t status = 0;
    const auto session = sessionOf(c.width, c.height, status);
    EXPECT_EQ(status, c.status) << c.width << "x" << c.height;
    EXPECT_EQ(session != nullptr, c.status == 0);
  }
}

TEST(X264Session, PropertiesOfTheWrongKindOrRangeAreRefused) {
  using P = CompressionProperty;
  const struct {
    P key;
    PropertyValue value;
    std::int32_t status;
  } cases[] = {
      {P::RealTime, true, 0},
      {P::RealTime, std::int64_t{1}, kX264InvalidProperty},
      {P::AllowFrameReordering, false, 0},
      {P::AllowFrameReordering, std::int64_t{0}, kX264InvalidProperty},
      {P::AverageBitRate, std::int64_t{100000}, 0},
      {P::AverageBitRate, std::int64_t{999}, kX264InvalidProperty},
      {P::AverageBitRate, true, kX264InvalidProperty},
      {P::ExpectedFrameRate, std::int64_t{60}, 0},
      {P::ExpectedFrameRate, std::int64_t{0}, kX264InvalidProperty},
      {P::MaxKeyFrameInterval, std::int64_t{120}, 0},
      {P::MaxKeyFrameInterval, std::int64_t{0}, kX264InvalidProperty},
  };
  for (const auto& c : cases) {
    std::int32_t status = 0;
    const auto session = sessionOf(64, 48, status);
    EXPECT_EQ(session->setProperty(c.key, c.value), c.status) << static_cast<int>(c.key);
  }
}

TEST(X264Session, NothingIsEncodedBeforePrepare) {
  std::int32_t status = 0;
  const auto session = sessionOf(64, 48, status);
  EXPECT_EQ(session->encodeFrame(PixelBuffer(64, 48), 0, true), kX264NotPrepared);
  EXPECT_EQ(session->completeFrames(), kX264NotPrepared);
  session->invalidate();
  EXPECT_EQ(session->prepareToEncodeFrames(), kX264NotPrepared);
}

}  // namespace
}  // namespace tovek
