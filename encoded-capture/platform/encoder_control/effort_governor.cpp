#include "platform/encoder_control/effort_governor.hpp"

#include <algorithm>

namespace tovek {

namespace {

// Lateness is judged over the last ticks so that one stray wake-up on a
// noisy machine changes nothing, and a step waits for its effect to show.
constexpr std::size_t kWindow = 15;
constexpr std::int64_t kLateInWindow = 3;
constexpr std::int64_t kSettleTicks = 15;
// A step up must hold at the higher cost: it waits for several seconds of
// encodes that took under a third of the interval.
constexpr std::int64_t kComfortableTicks = 150;

}  // namespace

EffortGovernor::Step EffortGovernor::observe(std::int64_t startUs, std::int64_t encodeUs, bool analysed) {
  const bool lostTick = previousStartUs_ && startUs - *previousStartUs_ > periodUs_ * 3 / 2;
  previousStartUs_ = startUs;
  const bool late = lostTick || (analysed && encodeUs > periodUs_ * 3 / 4);
  recentLate_.push_back(late);
  if (recentLate_.size() > kWindow) recentLate_.pop_front();
  comfortable_ = !late && (!analysed || encodeUs < periodUs_ / 3) ? comfortable_ + 1 : 0;
  ++sinceStep_;
  if (sinceStep_ < kSettleTicks) return Step::none;
  if (std::count(recentLate_.begin(), recentLate_.end(), true) >= kLateInWindow) {
    recentLate_.clear();
    comfortable_ = 0;
    sinceStep_ = 0;
    return Step::down;
  }
  if (comfortable_ >= kComfortableTicks) {
    comfortable_ = 0;
    sinceStep_ = 0;
    return Step::up;
  }
  return Step::none;
}

}  // namespace tovek
