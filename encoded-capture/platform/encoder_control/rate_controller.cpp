#include "platform/encoder_control/rate_controller.hpp"

#include <algorithm>
#include <cmath>

namespace tovek {

namespace {

constexpr int kMaxLevel = 51;
// The content's cost is followed over about a second of intervals, so that
// the level stays steady where picture sizes alternate.
constexpr double kSmoothing = 1.0 / 30;
// Levels added per buffer's worth of bits owed beyond half full.
constexpr double kLevelGain = 12;
// A constant-quantiser keyframe may fill the bucket this far; the pictures
// after it pay.
constexpr double kKeyframeFill = 0.9;
// Finer than the base, the content spends at most this share of the
// ceiling, judged over several seconds: the rest is left for what comes
// next, and a still screen stays far under the ceiling. Judged over one
// second like the level above the base, screens that jumped every second
// or two went fine while one was still and the next jump was held back
// and climbed for a second and a half.
constexpr double kRoomShare = 0.5;
constexpr double kRoomSmoothing = 1.0 / 150;

// Bits scale by about half for every 6 levels, quantiser or rate factor.
double scale(double from, double to) { return std::exp2((from - to) / 6.0); }

// The weight of `intervals` more intervals in an average that follows
// `smoothing` of each.
double weightOf(int intervals, double smoothing) { return 1.0 - std::pow(1.0 - smoothing, intervals); }

// The smallest level from `low` whose predicted size fits `room`.
int fitting(double bitsAtBase, int base, int low, double room) {
  int q = low;
  while (q < kMaxLevel && bitsAtBase * scale(base, q) > room) ++q;
  return q;
}

}  // namespace

RateController::RateController(int base, int finest, std::int64_t intervalBits, std::int64_t bufferBits)
    : base_(base),
      finest_(std::min(finest, base)),
      intervalBits_(intervalBits),
      bufferBits_(bufferBits),
      owed_(bufferBits / 2),
      lastLevel_(base) {}

std::int64_t RateController::drained(int intervals) const {
  return std::max<std::int64_t>(0, owed_ - intervalBits_ * intervals);
}

int RateController::keyframeQuantiser(double owed) const {
  const int base = base_ - kKeyframeFiner;
  const int wanted = lastLevel_ - kKeyframeFiner;
  if (keyframeBits_ <= 0) return wanted;
  return fitting(keyframeBits_, base, wanted, kKeyframeFill * static_cast<double>(bufferBits_) - owed);
}

int RateController::level(RateMode mode, bool keyframe, int intervals) const {
  const double owed = static_cast<double>(drained(intervals));
  if (keyframe && mode == RateMode::constantQuantiser) return keyframeQuantiser(owed);
  // The level at which the content's recent cost per interval meets the
  // ceiling, moved up while the bucket is over half full and down below.
  // Under x264's control a keyframe takes the level of the pictures around
  // it, and x264's I/P ratio makes it finer.
  double q = base_;
  if (intervalCost_ > 0) {
    const double fill = owed / static_cast<double>(bufferBits_);
    const double share = intervalCost_ / static_cast<double>(intervalBits_);
    q = base_ + 6.0 * std::log2(share) + kLevelGain * (fill - 0.5);
    // Where the ceiling leaves much room the content is coded finer, as
    // far as it then costs kRoomShare of the ceiling: a page of dense text
    // that jumps to another every second came out at 43 dB where the same
    // stream at under half the ceiling reads 50. The bucket over half full
    // holds it back as it raises the level above.
    if (q < base_) {
      const double longShare = longCost() / static_cast<double>(intervalBits_);
      q = std::min<double>(base_,
                           base_ + 6.0 * std::log2(longShare / kRoomShare) + kLevelGain * std::max(0.0, fill - 0.5));
    }
  }
  return std::clamp(static_cast<int>(std::lround(q)), finest_, kMaxLevel);
}

void RateController::observe(RateMode mode, bool keyframe, int intervals, int level, std::int64_t bits) {
  owed_ = drained(intervals) + bits;
  // What the content costs in all, its keyframes included, at the base.
  const bool finerKeyframe = keyframe && mode == RateMode::constantQuantiser;
  const double allAtBase = static_cast<double>(bits) * scale(level + (finerKeyframe ? kKeyframeFiner : 0), base_);
  // The take's opening: its first picture, or its second where x264 cut
  // there to another screen, and then what came before it is gone. Counted
  // in the mean beside the first, such a cut held the content back for two
  // seconds against a take that opened on it. Every picture after it counts:
  // flat full-screen motion may come out all keyframes.
  const bool opening = keyframe && observed_ < 2;
  observed_ = std::min(observed_ + 1, 2);
  if (opening) {
    roomFollowed_ = 0;
    openingBits_ = allAtBase;
    openingIntervals_ = intervals;
  }
  // A plain mean until it has followed the smoothing's span.
  roomFollowed_ += intervals;
  const double roomWeight = std::max(weightOf(intervals, kRoomSmoothing),
                                     static_cast<double>(intervals) / static_cast<double>(roomFollowed_));
  roomCost_ += roomWeight * (allAtBase / intervals - roomCost_);
  if (finerKeyframe) {
    const double atBase = static_cast<double>(bits) * scale(level, base_ - kKeyframeFiner);
    keyframeBits_ = keyframeBits_ <= 0 ? atBase : (keyframeBits_ + atBase) / 2;
    return;
  }
  lastLevel_ = level;
  // Under x264's control a keyframe counts as the pictures around it do, so
  // that a run of large ones (a screen jumping back and forth) raises the
  // level before the bucket overflows; but the content's cost is first
  // judged on a picture after the opening: a take's first keyframe alone
  // seemed 20 times the ceiling and sent the level to the top, and so did a
  // cut to another screen at a take's second picture.
  if (opening) return;
  const double atBase = static_cast<double>(bits) * scale(level, base_);
  // Each interval since the last picture counts: those without a picture cost nothing.
  const double perInterval = atBase / intervals;
  intervalCost_ = intervalCost_ <= 0 ? perInterval
                                     : intervalCost_ + weightOf(intervals, kSmoothing) * (perInterval - intervalCost_);
}

double RateController::longCost() const {
  // The stream's opening keyframe opens an interval of pictures, and counts
  // as spread over it until that has passed. In the mean of the few
  // intervals after it, it read as several times the ceiling: a page of
  // text with a cursor stayed at the base for half a second and climbed
  // from 49 to 56 dB over the first two, where it now reads 58 from its
  // fifth picture.
  const auto followed = static_cast<double>(roomFollowed_);
  const double keyframeIntervals = static_cast<double>(bufferBits_) / static_cast<double>(intervalBits_);
  if (openingIntervals_ <= 0 || followed >= keyframeIntervals) return roomCost_;
  const double opening = openingBits_ / keyframeIntervals;
  const double others = followed - static_cast<double>(openingIntervals_);
  return others > 0 ? opening + (followed * roomCost_ - openingBits_) / others : opening;
}

bool RateController::overCeiling() const { return intervalCost_ > static_cast<double>(intervalBits_); }

double RateController::fill() const { return static_cast<double>(owed_) / static_cast<double>(bufferBits_); }

}  // namespace tovek
