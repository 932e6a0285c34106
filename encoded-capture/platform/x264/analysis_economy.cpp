#include "platform/x264/analysis_economy.hpp"

namespace tovek {

namespace {

// Shares of the ceiling, in percent, apart so that the extra bits of lighter
// analysis cannot by themselves turn it off again.
constexpr std::int64_t kStartBelow = 40;
constexpr std::int64_t kStopAbove = 60;

}  // namespace

std::optional<bool> AnalysisEconomy::observe(int intervals, std::int64_t bytes) {
  intervals_ += intervals;
  bytes_ += bytes;
  if (intervals_ < window_) return std::nullopt;
  // Pictures spread over more than a window count whole: a picture after a
  // pause or a still stretch still shows what this content costs.
  const std::int64_t share = bytes_ * 100 * window_ / (ceilingBytes_ * intervals_);
  intervals_ = 0;
  bytes_ = 0;
  const bool wanted = economical_ ? share <= kStopAbove : share < kStartBelow;
  if (wanted == economical_) return std::nullopt;
  economical_ = wanted;
  return wanted;
}

bool AnalysisEconomy::farUnder() const {
  return economical_ ||
         (intervals_ * 2 >= window_ && bytes_ * 100 * window_ < ceilingBytes_ * intervals_ * kStartBelow);
}

}  // namespace tovek
