// Pictures of skipped macroblocks spliced into x264's streams, read back by
// ffmpeg: each must decode as a copy of the picture before it, and x264's
// later pictures must refer to it as they referred to that one.
#include "platform/h264/skip_picture.hpp"

#include <gtest/gtest.h>

#include "spliced_stream.hpp"

namespace tovek {
namespace {

using testing::StreamOptions;

TEST(SkipPicture, RepeatsThePictureBeforeAfterEverySliceTypeX264Writes) {
  const struct {
    const char* name;
    StreamOptions options;
    std::string script;
  } cases[] = {
      {"CAVLC after IDR", {.cabac = false}, "IsP"},
      {"CAVLC after I", {.cabac = false}, "IPisP"},
      {"CAVLC after P, twice", {.cabac = false}, "IPssP"},
      {"CABAC after IDR", {.cabac = true}, "IsP"},
      {"CABAC after I", {.cabac = true}, "IPisP"},
      {"CABAC after P, twice", {.cabac = true}, "IPssP"},
      // The slice header then carries a table of default weights.
      {"CAVLC, weighted prediction", {.cabac = false, .weightedPrediction = true}, "IPsPsP"},
      {"CABAC, weighted prediction", {.cabac = true, .weightedPrediction = true}, "IPsPsP"},
      // A skipped picture closes the stream, and one opens a new IDR period.
      {"CABAC, last and after a keyframe", {.cabac = true}, "IPsIsPs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stream = testing::spliceStream(c.options, c.script);
    testing::expectSpliceDecodes(stream, c.script);
  }
}

}  // namespace
}  // namespace tovek
