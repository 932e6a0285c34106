#include "platform/h264/stream_parameters.hpp"

#include <gtest/gtest.h>

#include "spliced_stream.hpp"

namespace tovek {
namespace {

using testing::StreamOptions;

// What x264's parameter sets say, read as a slice header needs it.
TEST(StreamParameters, ReadsWhatASkippedPictureDependsOn) {
  const struct {
    const char* name;
    StreamOptions options;
    bool cabac, weighted;
  } cases[] = {
      {"CAVLC", {.cabac = false}, false, false},
      {"CABAC", {.cabac = true}, true, false},
      {"weighted prediction", {.weightedPrediction = true}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stream = testing::spliceStream(c.options, "");
    ASSERT_TRUE(stream.parameters);
    EXPECT_EQ(stream.parameters->cabac, c.cabac);
    EXPECT_EQ(stream.parameters->weightedPrediction, c.weighted);
    EXPECT_EQ(stream.parameters->log2MaxFrameNum, 4) << "x264's for one reference picture";
    EXPECT_EQ(stream.parameters->macroblocks, 11u * 9u);
    EXPECT_TRUE(stream.parameters->chroma);
    EXPECT_TRUE(stream.parameters->deblockingControl);
    EXPECT_FALSE(stream.parameters->redundantPictureCount);
  }
}

// With B-frames pictures are ordered by a count of their own, which a
// picture numbered only by frame_num cannot follow. A cut SPS is refused
// where the cut reaches what is read, and never read otherwise.
TEST(StreamParameters, RefusesStreamsItCannotWriteFor) {
  const auto reordered = testing::spliceStream({.bFrames = 2}, "");
  ASSERT_FALSE(reordered.sps.empty());
  EXPECT_EQ(reordered.parameters, std::nullopt) << "B-frames";

  const auto plain = testing::spliceStream({}, "");
  ASSERT_TRUE(plain.parameters);
  using Bytes = std::vector<std::uint8_t>;
  int refused = 0;
  for (std::size_t cut = 1; cut < plain.sps.size(); ++cut) {
    const auto read =
        streamParameters(Bytes(plain.sps.begin(), plain.sps.begin() + static_cast<std::ptrdiff_t>(cut)), plain.pps);
    if (!read) {
      ++refused;
      continue;
    }
    EXPECT_EQ(*read, *plain.parameters) << "SPS cut to " << cut << " bytes";
  }
  EXPECT_GE(refused, 4) << "header, profile, constraints and level are read";
  EXPECT_EQ(streamParameters(plain.sps, {}), std::nullopt) << "no PPS";
  EXPECT_EQ(streamParameters({}, plain.pps), std::nullopt) << "no SPS";
}

}  // namespace
}  // namespace tovek
