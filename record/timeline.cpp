/*
 * Converts between host and stream time by removing the start and the finished pauses.
 */
#include "timeline.hpp"

#include <algorithm>

namespace tovek::record {

void Timeline::resume(std::int64_t hostUs) {
  if (!pausedAtUs_) return;
  removedUs_ += std::max(hostUs, *pausedAtUs_) - *pausedAtUs_;
  pausedAtUs_.reset();
}

std::int64_t Timeline::streamUs(std::int64_t hostUs) const {
  if (!goUs_) return 0;
  // With go at 100, 20 removed and host time 200, the stream stands at 80.
  return std::max<std::int64_t>(0, pausedAtUs_.value_or(hostUs) - *goUs_ - removedUs_);
}

std::optional<std::int64_t> Timeline::hostUsAt(std::int64_t streamUs) const {
  if (!goUs_ || pausedAtUs_) return std::nullopt;
  return *goUs_ + removedUs_ + streamUs;
}

}  // namespace tovek::record
