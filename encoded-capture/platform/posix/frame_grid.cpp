#include "platform/posix/frame_grid.hpp"

#include <algorithm>
#include <atomic>

#include "platform/posix/clock.hpp"

namespace tovek {

namespace {

std::atomic<std::int64_t> gridOriginNs{0};

}  // namespace

void FrameGrid::anchor(std::int64_t originNs) { gridOriginNs = originNs; }

std::int64_t FrameGrid::next(std::int64_t servedNs, std::int64_t nowNs) const {
  const std::int64_t origin = gridOriginNs;
  const std::int64_t since = std::max(servedNs, nowNs) - origin;
  // Rounded down also before the origin (a picture served just before the timer anchored it).
  const std::int64_t passed = since >= 0 ? since / periodNs_ : -((-since + periodNs_ - 1) / periodNs_);
  return origin + (passed + 1) * periodNs_;
}

FramePacer::FramePacer(std::int64_t periodNs) : grid_(periodNs) {}

void FramePacer::waitNext() {
  const std::int64_t now = monotonicNs();
  const std::int64_t deadline = served_ ? grid_.next(*served_, now) : now;
  sleepUntilMonotonic(deadline);
  served_ = deadline;
}

}  // namespace tovek
