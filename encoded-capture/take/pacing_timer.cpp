/*
 * Runs a repeating tick from a dedicated thread that sleeps to each deadline and hands the tick to
 * the queue. The thread and the queued items share one TimerState: `waiting` allows one unstarted
 * tick at a time, and `cancelled` stops both sides. Deadlines are computed from the start time, so
 * late wake-ups do not add up to drift.
 */
#include "take/pacing_timer.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovek {

std::int64_t nextDeadline(std::int64_t startNs, std::int64_t periodNs, std::int64_t servedNs,
                          std::int64_t nowNs) {
  const std::int64_t next = servedNs + periodNs;
  // With start 0, period 10 and served 20, now = 25 gives 30, while now = 47 skips to (47 / 10 +
  // 1) × 10 = 50.
  if (next > nowNs) return next;
  return startNs + ((nowNs - startNs) / periodNs + 1) * periodNs;
}

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Shared with the work items already handed to the queue, which may outlive
// the timer object.
struct TimerState {
  std::function<void()> tick;
  std::atomic<bool> cancelled{false};
  // A tick handed to the queue and not yet started: the next deadline then
  // coalesces with it instead of piling up work behind a slow tick.
  std::atomic<bool> waiting{false};
  std::mutex mutex;
  std::condition_variable wake;
};

class ThreadTimer final : public RepeatingTimer {
 public:
  ThreadTimer(WorkQueue& queue, std::int64_t periodNs, std::function<void()> tick)
      : state_(std::make_shared<TimerState>()) {
    state_->tick = std::move(tick);
    thread_ = std::thread([this, &queue, periodNs] { run(queue, periodNs); });
  }

  ~ThreadTimer() override {
    // The thread uses `this` and the queue by reference, so it has to end before the members go.
    cancel();
    thread_.join();
  }

  void cancel() override {
    {
      // Without the lock the flag could be set between the thread's check and its sleep, and the
      // wake-up would be lost until the next deadline.
      std::lock_guard lock(state_->mutex);
      state_->cancelled = true;
    }
    state_->wake.notify_all();
  }

 private:
  void run(WorkQueue& queue, std::int64_t periodNs) {
    const std::int64_t start = nowNs();
    for (std::int64_t deadline = start;;) {
      {
        std::unique_lock lock(state_->mutex);
        const auto until = Clock::time_point(std::chrono::nanoseconds(deadline));
        if (state_->wake.wait_until(lock, until, [this] { return state_->cancelled.load(); })) return;
      }
      if (!state_->waiting.exchange(true)) {
        queue.async([state = state_] {
          // Cleared before the tick runs, so a deadline that passes during a slow tick can still
          // queue one more.
          state->waiting = false;
          // The item may start after cancel(), hence this second check.
          if (!state->cancelled) state->tick();
        });
      }
      deadline = nextDeadline(start, periodNs, deadline, nowNs());
    }
  }

  std::shared_ptr<TimerState> state_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<RepeatingTimer> ThreadTimerFactory::start(WorkQueue& queue, std::int64_t periodNs,
                                                          std::function<void()> tick) {
  return std::make_unique<ThreadTimer>(queue, periodNs, std::move(tick));
}

}  // namespace tovek
