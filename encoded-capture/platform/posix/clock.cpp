#include "platform/posix/clock.hpp"

#include <cerrno>
#include <ctime>

namespace tovek {

namespace {

std::int64_t nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::int64_t monotonicNs() { return nanoseconds(CLOCK_MONOTONIC); }

std::int64_t hostUs() { return nanoseconds(CLOCK_MONOTONIC_RAW) / 1000; }

std::int64_t hostUsAt(std::int64_t monotonicInstantNs) {
  // The two clocks are read back to back; a pair that a preemption split is
  // read again, a few times at most.
  for (int attempt = 0;; ++attempt) {
    const std::int64_t before = monotonicNs();
    const std::int64_t host = nanoseconds(CLOCK_MONOTONIC_RAW);
    const std::int64_t after = monotonicNs();
    if (after - before < 20'000 || attempt == 3) {
      return (host - ((before + after) / 2 - monotonicInstantNs)) / 1000;
    }
  }
}

void sleepUntilMonotonic(std::int64_t deadlineNs) {
  const timespec wake{static_cast<time_t>(deadlineNs / 1'000'000'000),
                      static_cast<long>(deadlineNs % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
}

}  // namespace tovek
