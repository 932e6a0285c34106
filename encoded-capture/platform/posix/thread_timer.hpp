// The pacing timer: ticks on a fixed frame grid from its first tick, each tick
// run on the Encoder's queue. A late tick fires once; missed ones are not made up.
#pragma once

#include "base/dispatch.hpp"

namespace tovek {

// Timers on their own thread, sleeping to absolute CLOCK_MONOTONIC deadlines.
class ThreadTimerFactory final : public TimerFactory {
 public:
  std::unique_ptr<RepeatingTimer> start(WorkQueue& queue, std::int64_t periodNs, TimerTick tick) override;
};

}  // namespace tovek
