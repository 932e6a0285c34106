#include "platform/posix/frame_grid.hpp"

#include "platform/posix/clock.hpp"

namespace tovek {

std::int64_t FrameGrid::next(std::int64_t servedNs, std::int64_t nowNs) const {
  const std::int64_t following = servedNs + periodNs_;
  if (following > nowNs) return following;
  return startNs_ + ((nowNs - startNs_) / periodNs_ + 1) * periodNs_;
}

FramePacer::FramePacer(std::int64_t periodNs) : grid_(monotonicNs(), periodNs) {}

void FramePacer::waitNext() {
  const std::int64_t deadline = served_ ? grid_.next(*served_, monotonicNs()) : grid_.start();
  sleepUntilMonotonic(deadline);
  served_ = deadline;
}

}  // namespace tovek
