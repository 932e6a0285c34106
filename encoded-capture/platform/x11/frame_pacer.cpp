/*
 * Sleeps to absolute instants counted from the start time, so the time spent on one frame does not
 * shift later ones.
 */
#include "platform/x11/frame_pacer.hpp"

#include <cerrno>
#include <ctime>

namespace tovek::x11 {

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

FramePacer::FramePacer(std::int64_t intervalNs) : intervalNs_(intervalNs), startNs_(monotonicNs()) {}

void FramePacer::waitNext() {
  const std::int64_t now = monotonicNs();
  // With a 10 ms interval and a call at 37 ms, the index moves up to 3. That 30 ms deadline has
  // passed, so the call returns at once and the next one waits for 40.
  const std::int64_t dueIndex = (now - startNs_) / intervalNs_ + 1;
  if (nextIndex_ < dueIndex - 1) nextIndex_ = dueIndex - 1;  // skip what is already past
  const std::int64_t deadline = startNs_ + nextIndex_ * intervalNs_;
  ++nextIndex_;
  const timespec wake{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
  // The absolute deadline lets an interrupted sleep restart unchanged.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
  }
}

}  // namespace tovek::x11
