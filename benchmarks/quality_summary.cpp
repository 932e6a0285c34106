/*
 * Condenses per-frame scores into one summary in three passes: percentiles over the sorted scores,
 * the worst settled frame after a scene jump, and the drop around each keyframe. The last two use
 * the same list of cuts to tell which scene a frame belongs to, and the second also needs the
 * median from the first.
 */
#include "quality_summary.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

namespace {

// The workload frame that began the scene INDEX belongs to; -1 before the
// first jump the recording shows (the recorder's own start is not one).
long sceneStart(const std::vector<long>& cuts, long index) {
  // With cuts at 10 and 40, index 40 gives 40, 39 gives 10 and 9 gives -1.
  const auto after = std::upper_bound(cuts.begin(), cuts.end(), index);
  return after == cuts.begin() ? -1 : *std::prev(after);
}

}  // namespace

QualitySummary summarise(const std::vector<FrameScore>& frames, const std::vector<long>& keyframes,
                         const std::function<bool(long)>& cut) {
  QualitySummary s;
  if (frames.empty()) return s;
  std::vector<double> sorted;
  for (const FrameScore& f : frames) sorted.push_back(f.psnr);
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  // Nearest rank, counted from 1: 30 scores give ceil(1.5) = 2, the second lowest. One score gives
  // rank 1, so the index never goes below 0.
  s.p5 = sorted[static_cast<std::size_t>(std::ceil(0.05 * static_cast<double>(n))) - 1];
  s.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  s.under25 = std::count_if(sorted.begin(), sorted.end(), [](double p) { return p < 25; });

  long first = frames.front().index, last = first;
  for (const FrameScore& f : frames) {
    first = std::min(first, f.index);
    last = std::max(last, f.index);
  }
  std::vector<long> cuts;
  // Asks about every workload frame in the range, not just the recorded ones, so a jump whose own
  // frame was not recorded still starts a scene.
  for (long i = first + 1; i <= last; ++i) {
    if (cut(i)) cuts.push_back(i);
  }
  std::set<long> settledScenes;
  for (const FrameScore& f : frames) {
    const long start = sceneStart(cuts, f.index);
    if (start < 0 || f.index - start < kSettleFrames) continue;
    settledScenes.insert(start);
    const double below = f.psnr - s.median;
    s.jumpWorst = s.jumpWorst ? std::min(*s.jumpWorst, below) : below;
  }
  s.jumps = static_cast<long>(settledScenes.size());

  // Frames by ordinal, for the windows around each keyframe.
  std::map<long, const FrameScore*> byOrdinal;
  for (const FrameScore& f : frames) byOrdinal[f.ordinal] = &f;
  for (const long key : keyframes) {
    if (key < kKeyWindow) continue;
    double before = 0, worstAfter = 1e9;
    // -2 means no frame seen yet, as -1 is already a valid answer from sceneStart.
    long counted = 0, scene = -2;
    bool oneScene = true;
    // Keyframe 100 takes 95 to 99 as before and 100 to 104 as after; ordinals without a score are
    // simply absent.
    for (auto it = byOrdinal.lower_bound(key - kKeyWindow); it != byOrdinal.end() && it->first < key + kKeyWindow;
         ++it) {
      const long start = sceneStart(cuts, it->second->index);
      oneScene = oneScene && (scene == -2 || start == scene);
      scene = start;
      if (it->first < key) {
        before += it->second->psnr;
        ++counted;
      } else {
        worstAfter = std::min(worstAfter, it->second->psnr);
      }
    }
    if (!oneScene || counted == 0 || worstAfter > 1e8) continue;
    // A mean of 40 dB before and a worst of 36 after is a drop of 4, beyond the tolerance.
    const double drop = before / static_cast<double>(counted) - worstAfter;
    ++s.keysChecked;
    if (drop <= kKeyTolerance) ++s.keysWithin;
    s.keyWorstDrop = s.keyWorstDrop ? std::max(*s.keyWorstDrop, drop) : drop;
  }
  return s;
}
