// A work queue and pacing timer that run only when a test says so.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "base/dispatch.hpp"

namespace tovek {

class ManualQueue final : public WorkQueue {
 public:
  void async(std::function<void()> work) override { items.push_back(std::move(work)); }
  // Runs queued work, including work queued meanwhile, until none is left.
  void drain() {
    while (!items.empty()) {
      auto work = std::move(items.front());
      items.pop_front();
      work();
    }
  }
  std::deque<std::function<void()>> items;
};

// Runs each work item at once on the caller's thread, so a test drives the
// Encoder's work in exactly the order it submits it.
class InlineQueue final : public WorkQueue {
 public:
  void async(std::function<void()> work) override { work(); }
};

// A timer the test fires; it stays readable after its owner let it go.
struct ManualTimer {
  // Fires one tick unless cancelled, `missed` instants after the last, due
  // at `dueUs` when given.
  void fire(std::int64_t missed = 0, std::optional<std::int64_t> dueUs = std::nullopt) {
    if (!cancelled) tick(missed, dueUs);
  }
  std::int64_t periodNs = 0;
  TimerTick tick;
  bool cancelled = false;
};

class ManualTimerFactory final : public TimerFactory {
 public:
  std::unique_ptr<RepeatingTimer> start(WorkQueue&, std::int64_t periodNs, TimerTick tick) override {
    auto timer = std::make_shared<ManualTimer>(ManualTimer{periodNs, std::move(tick), false});
    started.push_back(timer);
    return std::make_unique<Handle>(timer);
  }
  // Timers started so far, oldest first.
  std::vector<std::shared_ptr<ManualTimer>> started;

 private:
  struct Handle final : RepeatingTimer {
    explicit Handle(std::shared_ptr<ManualTimer> t) : timer(std::move(t)) {}
    void cancel() override { timer->cancelled = true; }
    std::shared_ptr<ManualTimer> timer;
  };
};

}  // namespace tovek
