// What a slice header of an H.264 stream depends on, read from the stream's
// SPS and PPS.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tovek {

struct StreamParameters {
  int log2MaxFrameNum = 4;
  std::uint32_t ppsId = 0;
  bool cabac = false;
  bool weightedPrediction = false;
  bool redundantPictureCount = false;
  bool deblockingControl = false;
  bool chroma = true;  // chroma_format_idc is not 0
  int initialQp = 26;
  std::uint32_t macroblocks = 0;  // in a frame

  bool operator==(const StreamParameters&) const = default;
};

// Empty unless both parse and describe what a picture of skipped
// macroblocks can be written for: progressive frames, picture order from
// frame numbers (type 2, as encoders write it without B-frames), one slice group,
// no scaling matrices.
std::optional<StreamParameters> streamParameters(std::span<const std::uint8_t> sps,
                                                 std::span<const std::uint8_t> pps);

}  // namespace tovek
