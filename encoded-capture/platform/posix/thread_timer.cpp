#include "platform/posix/thread_timer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/posix/clock.hpp"
#include "platform/posix/frame_grid.hpp"

namespace tovek {

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the grid

// Shared with the work items already handed to the queue, which may outlive
// the timer object.
struct TimerState {
  TimerTick tick;
  std::atomic<bool> cancelled{false};
  std::atomic<std::int64_t> missed{0};  // grid instants passed over since the last tick
  std::atomic<std::int64_t> dueUs{0};   // host time of the latest instant woken for
  // A tick handed to the queue and not yet started: the next deadline then
  // coalesces with it instead of piling up work behind a slow tick.
  std::atomic<bool> waiting{false};
  std::mutex mutex;
  std::condition_variable wake;
};

class ThreadTimer final : public RepeatingTimer {
 public:
  ThreadTimer(WorkQueue& queue, std::int64_t periodNs, TimerTick tick)
      : state_(std::make_shared<TimerState>()) {
    state_->tick = std::move(tick);
    thread_ = std::thread([this, &queue, periodNs] { run(queue, periodNs); });
  }

  ~ThreadTimer() override {
    cancel();
    thread_.join();
  }

  void cancel() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->cancelled = true;
    }
    state_->wake.notify_all();
  }

 private:
  void run(WorkQueue& queue, std::int64_t periodNs) {
    const std::int64_t start = monotonicNs();
    FrameGrid::anchor(start);
    const FrameGrid grid(periodNs);
    for (std::int64_t deadline = start;;) {
      {
        std::unique_lock lock(state_->mutex);
        const auto until = Clock::time_point(std::chrono::nanoseconds(deadline));
        if (state_->wake.wait_until(lock, until, [this] { return state_->cancelled.load(); })) return;
      }
      // The grid instant in host time, not this wake-up's: the thread wakes
      // late while x264's threads hold both cores for a keyframe.
      state_->dueUs = hostUsAt(deadline);
      if (!state_->waiting.exchange(true)) {
        queue.async([state = state_] {
          const std::int64_t dueUs = state->dueUs;
          const std::int64_t missed = state->missed.exchange(0);
          state->waiting = false;
          if (!state->cancelled) state->tick(missed, dueUs);
        });
      } else {
        ++state_->missed;
      }
      const std::int64_t next = grid.next(deadline, monotonicNs());
      state_->missed += std::max<std::int64_t>(0, (next - deadline) / periodNs - 1);
      deadline = next;
    }
  }

  std::shared_ptr<TimerState> state_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<RepeatingTimer> ThreadTimerFactory::start(WorkQueue& queue, std::int64_t periodNs, TimerTick tick) {
  return std::make_unique<ThreadTimer>(queue, periodNs, std::move(tick));
}

}  // namespace tovek
