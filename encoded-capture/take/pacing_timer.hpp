// The pacing timer: ticks on a fixed grid from its first tick, each tick run
// on the Encoder's queue. A late tick fires once; missed ones are not made up.
#pragma once

#include <cstdint>

#include "pipeline/dispatch.hpp"

namespace tovek {

// The first grid point start + k × period (k ≥ 1) after both the deadline
// just served and `now`.
std::int64_t nextDeadline(std::int64_t startNs, std::int64_t periodNs, std::int64_t servedNs,
                          std::int64_t nowNs);

// Timers on their own thread, sleeping to absolute CLOCK_MONOTONIC deadlines.
class ThreadTimerFactory final : public TimerFactory {
 public:
  std::unique_ptr<RepeatingTimer> start(WorkQueue& queue, std::int64_t periodNs,
                                        std::function<void()> tick) override;
};

}  // namespace tovek
