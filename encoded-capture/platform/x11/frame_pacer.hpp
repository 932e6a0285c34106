// Wakes the capture thread on a fixed grid of CLOCK_MONOTONIC instants, one
// per frame interval; a late wake-up skips the instants already past rather
// than catching up with a burst.
#pragma once

#include <cstdint>

namespace tovek::x11 {

class FramePacer {
 public:
  explicit FramePacer(std::int64_t intervalNs);
  // Sleeps until the next instant of the grid (the first one: at once).
  void waitNext();

 private:
  std::int64_t intervalNs_;
  std::int64_t startNs_;
  std::int64_t nextIndex_ = 0;
};

std::int64_t monotonicNs();

}  // namespace tovek::x11
