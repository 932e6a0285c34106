#include "platform/h264/frame_numbering.hpp"

#include <gtest/gtest.h>

#include "platform/h264/skip_picture.hpp"
#include "spliced_stream.hpp"

namespace tovek {
namespace {

// Inserted pictures push x264's frame numbers past MaxFrameNum, where they
// must wrap to 0 as a decoder counts them; an IDR picture starts anew.
TEST(FrameNumbering, CountsOnAcrossTheWrapOfFrameNum) {
  const int maxFrameNum = 16;  // x264's for a keyframe interval of 10
  const std::string wrap(maxFrameNum + 3, 's');
  const struct {
    const char* name;
    testing::StreamOptions options;
    std::string script;
  } cases[] = {
      {"inserted pictures wrap", {.keyframeInterval = 10}, "IP" + wrap + "PP"},
      {"x264's picture wraps", {.keyframeInterval = 10}, "IPPP" + std::string(maxFrameNum - 4, 's') + "PsP"},
      {"wrap, then an IDR picture", {.cabac = true, .keyframeInterval = 10}, "IP" + wrap + "PIsPsP"},
      {"wrap twice, I pictures between", {.cabac = true, .keyframeInterval = 10}, "IP" + wrap + "iP" + wrap + "iP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stream = testing::spliceStream(c.options, c.script);
    ASSERT_TRUE(stream.parameters);
    ASSERT_EQ(1 << stream.parameters->log2MaxFrameNum, maxFrameNum);
    testing::expectSpliceDecodes(stream, c.script);
  }
}

// An access unit whose lengths or slice header cannot be read is refused,
// not passed on half renumbered.
TEST(FrameNumbering, RefusesAccessUnitsItCannotRead) {
  StreamParameters parameters;
  parameters.log2MaxFrameNum = 4;
  using Bytes = std::vector<std::uint8_t>;
  const Bytes slice = {0, 0, 0, 3, 0x41, 0x9a, 0x02};  // P slice: mb 0, type 5, pps 0, frame_num 0
  const struct {
    const char* name;
    Bytes accessUnit;
  } cases[] = {
      {"length past the end", {0, 0, 0, 9, 0x41, 0x9a, 0x02}},
      {"zero length", {0, 0, 0, 0, 0x41}},
      {"a length cut short", {0, 0, 0}},
      {"slice header ends before frame_num", {0, 0, 0, 2, 0x41, 0x80}},
  };
  for (const auto& c : cases) {
    FrameNumbering numbering(parameters);
    numbering.renumber(slice);
    numbering.insert();  // renumbering now rewrites slices
    EXPECT_EQ(numbering.renumber(c.accessUnit), std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace tovek
