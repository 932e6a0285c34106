#include "platform/posix/thread_timer.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/clock.hpp"
#include "platform/posix/frame_grid.hpp"
#include "platform/posix/serial_queue.hpp"

namespace tovek {
namespace {

TEST(FrameGrid, DeadlinesStayOnTheGrid) {
  const std::int64_t start = 1'000;
  const std::int64_t period = 16'666'666;
  const struct {
    std::int64_t served;
    std::int64_t now;
    std::int64_t next;
  } cases[] = {
      {start, start + 5, start + period},                         // on time
      {start + period, start + period + 1, start + 2 * period},   // a little late: the grid holds
      {start + period, start + 3 * period + 7, start + 4 * period},  // missed ticks are not made up
      {start + period, start + 2 * period, start + 3 * period},   // exactly on the next point
      {start + 700, start + 700, start + period},                 // a first instant served at once joins the grid
      {start - 700, start - 700, start},                          // and so does one served before the anchor
      {start - period, start - 5, start},
  };
  FrameGrid::anchor(start);
  const FrameGrid grid(period);
  for (const auto& c : cases) EXPECT_EQ(grid.next(c.served, c.now), c.next);
}

// The real timer on the real queue: the first tick comes at once, ticks keep
// coming, none runs on another thread than the queue's, and none after cancel.
TEST(PacingTimer, TicksOnTheQueueUntilCancelled) {
  SerialQueue queue("tovek.test");
  ThreadTimerFactory factory;
  std::thread::id queueThread;
  {
    std::promise<void> known;
    queue.async([&] {
      queueThread = std::this_thread::get_id();
      known.set_value();
    });
    known.get_future().get();
  }
  // With a ten-second period, a tick within five seconds can only be the
  // first one, due at once.
  std::promise<void> firstTick;
  auto slow = factory.start(queue, 10'000'000'000,
                            [&](std::int64_t, std::optional<std::int64_t>) { firstTick.set_value(); });
  EXPECT_EQ(firstTick.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

  int ticks = 0;  // touched only on the queue
  bool offQueue = false;
  auto timer = factory.start(queue, 16'666'666, [&](std::int64_t, std::optional<std::int64_t>) {
    ++ticks;
    offQueue |= std::this_thread::get_id() != queueThread;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::promise<int> atCancel;
  queue.async([&] {
    timer->cancel();
    atCancel.set_value(ticks);
  });
  const int ticksAtCancel = atCancel.get_future().get();
  slow->cancel();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  std::promise<int> later;
  queue.async([&] { later.set_value(ticks); });
  EXPECT_EQ(later.get_future().get(), ticksAtCancel);
  EXPECT_GE(ticksAtCancel, 5);
  EXPECT_FALSE(offQueue);
}

// A tick that holds the queue for several periods makes the timer pass over
// instants; the next tick is told how many, so that every grid instant is
// either served or counted. Each tick knows when it was due: a grid instant
// in host time, however late the timer woke, rising, never after it runs.
TEST(PacingTimer, InstantsPassedOverAreCounted) {
  SerialQueue queue("tovek.test");
  ThreadTimerFactory factory;
  constexpr std::int64_t kPeriodNs = 20'000'000;
  std::vector<std::int64_t> missed;  // touched only on the queue
  std::vector<std::pair<std::int64_t, std::int64_t>> dueAndRun;
  const auto start = std::chrono::steady_clock::now();
  auto timer = factory.start(queue, kPeriodNs, [&](std::int64_t passedOver, std::optional<std::int64_t> dueUs) {
    missed.push_back(passedOver);
    dueAndRun.emplace_back(dueUs.value_or(-1), hostUs());
    if (missed.size() == 3) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  std::promise<std::pair<std::vector<std::int64_t>, std::int64_t>> atCancel;
  queue.async([&] {
    timer->cancel();
    const auto elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    atCancel.set_value({missed, elapsedNs.count() / kPeriodNs + 1});
  });
  const auto [seen, instants] = atCancel.get_future().get();
  ASSERT_GT(seen.size(), 4u);
  EXPECT_GE(seen[3], 3) << "the tick after the slow one";
  std::int64_t counted = 0;
  for (const std::int64_t passedOver : seen) counted += 1 + passedOver;
  EXPECT_NEAR(counted, instants, 2);
  for (std::size_t i = 0; i < dueAndRun.size(); ++i) {
    EXPECT_GE(dueAndRun[i].first, 0) << "tick " << i;
    EXPECT_LE(dueAndRun[i].first, dueAndRun[i].second) << "tick " << i;
    if (i == 0) continue;
    const std::int64_t stepUs = dueAndRun[i].first - dueAndRun[i - 1].first;
    EXPECT_GT(stepUs, 0) << "tick " << i;
    // Whole periods apart, give or take the two clocks' reading and slewing.
    const std::int64_t offGridUs = (stepUs + kPeriodNs / 2000) % (kPeriodNs / 1000) - kPeriodNs / 2000;
    EXPECT_LE(std::abs(offGridUs), 100) << "tick " << i << " step " << stepUs << " us";
  }
}

}  // namespace
}  // namespace tovek
