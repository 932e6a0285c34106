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

void sleepUntilMonotonic(std::int64_t deadlineNs) {
  const timespec wake{static_cast<time_t>(deadlineNs / 1'000'000'000),
                      static_cast<long>(deadlineNs % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
}

}  // namespace tovek
