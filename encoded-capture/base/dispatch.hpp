// The serial queue on which all Encoder work runs and the repeating timer that
// paces frames on it. Real implementations run threads; tests run them by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovek {

class WorkQueue {
 public:
  virtual ~WorkQueue() = default;
  // Runs `work` after everything submitted before it, never two at once.
  virtual void async(std::function<void()> work) = 0;
};

class RepeatingTimer {
 public:
  virtual ~RepeatingTimer() = default;
  // After cancel returns on the timer's queue, no tick starts.
  virtual void cancel() = 0;
};

// A tick is told how many grid instants passed since the tick before it
// without one of their own (the queue or the timer ran late), and the host
// time (microseconds, as the process's clock) of the latest instant, when the
// timer knows it: a tick that waited behind other work was due then.
using TimerTick = std::function<void(std::int64_t missed, std::optional<std::int64_t> dueUs)>;

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  // First tick at once, then every periodNs on a fixed grid, each on `queue`.
  virtual std::unique_ptr<RepeatingTimer> start(WorkQueue& queue, std::int64_t periodNs, TimerTick tick) = 0;
};

}  // namespace tovek
