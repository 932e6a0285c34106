// Sleeps to a grid of CLOCK_MONOTONIC instants at a frame rate and prints how
// late it woke: the scheduling noise floor under which any program's ticks
// fall while the machine does what it does meanwhile.
// Usage: tovek-wake-jitter FPS SECONDS
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/posix/clock.hpp"

using tovek::monotonicNs;

int main(int argc, char** argv) {
  const double fps = argc == 3 ? std::atof(argv[1]) : 0;
  const double seconds = argc == 3 ? std::atof(argv[2]) : 0;
  if (fps <= 0 || seconds <= 0) {
    std::fprintf(stderr, "usage: tovek-wake-jitter FPS SECONDS\n");
    return 1;
  }
  const auto periodNs = static_cast<std::int64_t>(1e9 / fps);
  const auto wakes = static_cast<std::size_t>(seconds * fps);
  std::vector<double> lateMs;
  lateMs.reserve(wakes);
  std::int64_t deadline = monotonicNs() + periodNs;
  for (std::size_t i = 0; i < wakes; ++i, deadline += periodNs) {
    tovek::sleepUntilMonotonic(deadline);
    lateMs.push_back(double(monotonicNs() - deadline) / 1e6);
  }
  std::sort(lateMs.begin(), lateMs.end());
  const auto over = [&](double ms) { return lateMs.end() - std::upper_bound(lateMs.begin(), lateMs.end(), ms); };
  std::printf("a bare sleeper at %.0f per s woke late by p50 %.2f ms, p99 %.2f ms, max %.2f ms; "
              "%td of %zu wakes over 1 ms, %td over 2 ms\n",
              fps, lateMs[lateMs.size() / 2], lateMs[static_cast<std::size_t>(0.99 * double(lateMs.size() - 1))],
              lateMs.back(), over(1.0), lateMs.size(), over(2.0));
}
