#include "platform/encoder_control/analysis_economy.hpp"

namespace tovek {

namespace {

// Shares of the ceiling, in percent, apart so that the extra bits of lighter
// analysis cannot by themselves turn it off again.
constexpr std::int64_t kStartBelow = 40;
constexpr std::int64_t kStopAbove = 60;
// Busy: an encoded picture in at least one interval of this many.
constexpr int kBusyIntervals = 6;

}  // namespace

std::optional<bool> AnalysisEconomy::observe(int intervals, std::int64_t bytes) {
  intervals_ += intervals;
  bytes_ += bytes;
  ++pictures_;
  if (intervals_ < window_) return std::nullopt;
  // Pictures spread over more than a window count whole: a picture after a
  // pause or a still stretch still shows what this content costs.
  const std::int64_t share = bytes_ * 100 * window_ / (ceilingBytes_ * intervals_);
  busy_ = busyWindow();
  intervals_ = 0;
  bytes_ = 0;
  pictures_ = 0;
  const bool wanted = economical_ ? share <= kStopAbove : share < kStartBelow;
  if (wanted == economical_) return std::nullopt;
  economical_ = wanted;
  return wanted;
}

bool AnalysisEconomy::busyWindow() const { return pictures_ * kBusyIntervals >= intervals_; }

bool AnalysisEconomy::busyFarUnder() const {
  if (intervals_ * 2 < window_) return economical_ && busy_;
  return bytes_ * 100 * window_ < ceilingBytes_ * intervals_ * kStartBelow && busyWindow();
}

}  // namespace tovek
