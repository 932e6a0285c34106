#include "platform/x264/x264_compression.hpp"

#include <gtest/gtest.h>

#include "platform/x264/h264_encoder.hpp"
#include "platform/x264/x264_status.hpp"

namespace tovek {
namespace {

// The failure status a session made with `settings` raises, or 0 when it opens.
std::int32_t openFailure(const CompressionSettings& settings) {
  X264Compression compression;
  try {
    const auto session = compression.createSession(settings, [](const EncodedSample&) {});
    EXPECT_NE(session, nullptr);
    // An avcC record has six bytes before its first parameter set, so a longer one holds more than
    // the fixed head.
    EXPECT_GT(session->decoderConfiguration().size(), 6u);
  } catch (const CompressionError& error) {
    // Other exception types pass through and fail the test instead of being taken for a status.
    return error.status;
  }
  return 0;
}

TEST(X264Session, SizesMustBePositiveAndEvenAndRatesInRange) {
  const auto with = [](std::int32_t width, std::int32_t height, std::int64_t bitRate = 1000000,
                       std::int64_t fps = 30, std::int64_t keyint = 60) {
    return CompressionSettings{width, height, bitRate, fps, keyint};
  };
  const struct {
    CompressionSettings settings;
    std::int32_t status;
  } cases[] = {
      {with(2, 2), 0},
      {with(64, 48, 1000, 1000, 1), 0},
      {with(0, 48), kX264InvalidDimensions},
      {with(64, -2), kX264InvalidDimensions},
      {with(63, 48), kX264InvalidDimensions},
      {with(64, 47), kX264InvalidDimensions},
      {with(64, 48, 999), kX264InvalidProperty},
      {with(64, 48, 1000000, 0), kX264InvalidProperty},
      {with(64, 48, 1000000, 1001), kX264InvalidProperty},
      {with(64, 48, 1000000, 30, 0), kX264InvalidProperty},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openFailure(c.settings), c.status) << c.settings.width << "x" << c.settings.height << " "
                                                 << c.settings.bitRateCeiling << " b/s " << c.settings.expectedFrameRate
                                                 << " fps keyint " << c.settings.maxKeyFrameInterval;
  }
}

// The best preset whose measured cost fits the budget; the sizes parents ask
// for most land where the compression benchmark put them on two cores, and
// where more cores code more slices of a large picture at once, slower ones.
TEST(X264Session, PresetForSizeRateAndSlices) {
  const struct {
    std::int64_t width, height, fps;
    int threads;
    const char* preset;
  } cases[] = {
      {640, 360, 30, 1, "faster"},
      {1280, 720, 30, 2, "faster"},
      {1280, 720, 60, 2, "faster"},
      {1920, 1080, 30, 2, "faster"},
      {1920, 1080, 30, 1, "superfast"},
      {1920, 1080, 60, 2, "superfast"},
      {1920, 1080, 60, 4, "faster"},
      {2560, 1440, 30, 2, "superfast"},
      {3840, 2160, 30, 2, "ultrafast"},
      {3840, 2160, 30, 4, "superfast"},
      {3840, 2160, 30, 8, "faster"},
      {7680, 4320, 60, 2, "ultrafast"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(presetFor(c.width, c.height, c.fps, c.threads), c.preset)
        << c.width << "x" << c.height << "@" << c.fps << " in " << c.threads << " slices";
  }
}

}  // namespace
}  // namespace tovek
