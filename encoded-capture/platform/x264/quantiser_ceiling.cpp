#include "platform/x264/quantiser_ceiling.hpp"

#include <algorithm>
#include <cmath>

namespace tovek {

namespace {

constexpr int kKeyframeOffset = 3;  // keyframes finer, as x264's I/P ratio of 1.4 makes them
constexpr int kMaxQuantiser = 51;
// The content's cost is followed over about a second of intervals, so that
// the quantiser stays steady where picture sizes alternate.
constexpr double kSmoothing = 1.0 / 30;
// Quantiser steps added per buffer's worth of bits owed beyond half full.
constexpr double kLevelGain = 12;
// A keyframe may fill the bucket this far; the pictures after it pay.
constexpr double kKeyframeFill = 0.9;

// Bits scale by about half for every 6 steps of quantiser.
double scale(double from, double to) { return std::exp2((from - to) / 6.0); }

// The smallest quantiser from `low` whose predicted size fits `room`.
int fitting(double bitsAtBase, int base, int low, double room) {
  int q = low;
  while (q < kMaxQuantiser && bitsAtBase * scale(base, q) > room) ++q;
  return q;
}

}  // namespace

QuantiserCeiling::QuantiserCeiling(int base, std::int64_t intervalBits, std::int64_t bufferBits)
    : base_(base), intervalBits_(intervalBits), bufferBits_(bufferBits), owed_(bufferBits / 2), lastQuantiser_(base) {}

std::int64_t QuantiserCeiling::drained(int intervals) const {
  return std::max<std::int64_t>(0, owed_ - intervalBits_ * intervals);
}

int QuantiserCeiling::quantiser(bool keyframe, int intervals) const {
  const double level = static_cast<double>(drained(intervals));
  const double buffer = static_cast<double>(bufferBits_);
  if (keyframe) {
    const int base = base_ - kKeyframeOffset;
    const int wanted = std::max(base, lastQuantiser_ - kKeyframeOffset);
    if (keyframeBits_ <= 0) return wanted;
    return fitting(keyframeBits_, base, wanted, kKeyframeFill * buffer - level);
  }
  // The quantiser at which the content's recent cost per interval meets the
  // ceiling, moved up while the bucket is over half full and down below.
  double q = base_;
  if (intervalCost_ > 0) {
    q = base_ + 6.0 * std::log2(intervalCost_ / static_cast<double>(intervalBits_)) +
        kLevelGain * (level / buffer - 0.5);
  }
  return std::clamp(static_cast<int>(std::lround(q)), base_, kMaxQuantiser);
}

void QuantiserCeiling::observe(bool keyframe, int intervals, int quantiser, std::int64_t bits) {
  owed_ = drained(intervals) + bits;
  if (keyframe) {
    const double atBase = static_cast<double>(bits) * scale(quantiser, base_ - kKeyframeOffset);
    keyframeBits_ = keyframeBits_ <= 0 ? atBase : (keyframeBits_ + atBase) / 2;
    return;
  }
  const double atBase = static_cast<double>(bits) * scale(quantiser, base_);
  // Each interval since the last picture counts: those without a picture cost nothing.
  const double perInterval = atBase / intervals;
  const double weight = 1.0 - std::pow(1.0 - kSmoothing, intervals);
  intervalCost_ = intervalCost_ <= 0 ? perInterval : intervalCost_ + weight * (perInterval - intervalCost_);
  lastQuantiser_ = quantiser;
}

bool QuantiserCeiling::overCeiling() const { return intervalCost_ > static_cast<double>(intervalBits_); }

double QuantiserCeiling::fill() const { return static_cast<double>(owed_) / static_cast<double>(bufferBits_); }

}  // namespace tovek
