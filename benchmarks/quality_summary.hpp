// What a recording's per-frame luma PSNR says beyond its mean: the bad
// frames (the 5th percentile, how many under 25 dB), how quality comes back
// after the screen jumps to other content, and whether a keyframe starts a
// visible climb.
#pragma once

#include <functional>
#include <optional>
#include <vector>

struct FrameScore {
  long ordinal;  // decoded frame, from 0
  long index;    // the workload frame it shows
  double psnr;
};

struct QualitySummary {
  double p5 = 0, median = 0;
  long under25 = 0;
  // Over the frames after the fifth of each scene (from a jump seen in the
  // recording to the next): the worst one's PSNR less the median.
  long jumps = 0;
  std::optional<double> jumpWorst;
  // Keyframes with kKeyWindow frames either side in one scene: how many
  // have every frame of theirs within 3 dB of the mean before them, and the
  // largest drop.
  long keysChecked = 0, keysWithin = 0;
  std::optional<double> keyWorstDrop;
};

constexpr long kSettleFrames = 5, kKeyWindow = 5;
constexpr double kKeyTolerance = 3.0;

// FRAMES in decoding order, readable ones only; KEYFRAMES the ordinals of the
// keyframes; CUT(N) whether workload frame N starts a new scene.
QualitySummary summarise(const std::vector<FrameScore>& frames, const std::vector<long>& keyframes,
                         const std::function<bool(long)>& cut);
