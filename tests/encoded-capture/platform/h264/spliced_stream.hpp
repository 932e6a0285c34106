// Streams of x264's own making with pictures of skipped macroblocks spliced
// in, decoded by ffmpeg, for the bitstream code's tests: the decoder, not the
// code under test, says whether the splice holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/h264/stream_parameters.hpp"

namespace tovek::testing {

struct StreamOptions {
  bool cabac = false;
  bool weightedPrediction = false;
  int bFrames = 0;
  int keyframeInterval = 250;
};

// A script of pictures, one letter each: 'I' an IDR picture, 'i' an I picture
// that is not one, 'P' a P picture (x264's own), 's' a picture of skipped
// macroblocks. x264's pictures each show new content.
struct SplicedStream {
  std::vector<std::uint8_t> sps, pps;  // without start code
  std::optional<StreamParameters> parameters;
  std::string spliced;    // Annex B, the script as written
  std::string unspliced;  // Annex B, x264's pictures alone as x264 wrote them
  std::vector<char> slices;  // the slice type of each x264 picture ('I', 'i' or 'P') as written
};

// x264's parameter sets for `options`, and the script encoded and spliced
// (skipped pictures numbered by FrameNumbering). Fails the test when x264
// does not write what the script asks for.
SplicedStream spliceStream(const StreamOptions& options, const std::string& script);

// Checks that ffmpeg decodes `stream.spliced` silently, each skipped picture
// as an exact copy of the picture before it, each of x264's as ffmpeg
// decodes it without the splice, and that the frame numbers it reads count
// up by one from each IDR picture, modulo MaxFrameNum.
void expectSpliceDecodes(const SplicedStream& stream, const std::string& script);

}  // namespace tovek::testing
