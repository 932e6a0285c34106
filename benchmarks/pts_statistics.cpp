// Reads presentation times (one a line, in seconds) and prints how evenly they
// cover the time they span at the expected frame rate.
// Usage: tovek-pts-statistics FPS < times
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovek-pts-statistics FPS < seconds\n");
    return 1;
  }
  const double interval = 1.0 / std::atof(argv[1]);
  std::vector<double> times;
  for (double t; std::cin >> t;) times.push_back(t);
  // Steps are taken between neighbours in time, so the input may come in any order.
  std::sort(times.begin(), times.end());
  if (times.size() < 2) {
    std::printf("frames %zu: too few to measure\n", times.size());
    return 1;
  }
  // The last frame also lasts one interval: at 1 fps, times 0, 1 and 2 span 3 s.
  const double span = times.back() - times.front() + interval;
  std::vector<double> deviations;
  for (std::size_t i = 1; i < times.size(); ++i) {
    // Early and late steps count alike, in milliseconds.
    deviations.push_back(std::abs(times[i] - times[i - 1] - interval) * 1000);
  }
  std::sort(deviations.begin(), deviations.end());
  const auto percentile = [&](double p) {
    // The index is rounded down: with 101 deviations, p = 0.99 reads entry 99.
    return deviations[static_cast<std::size_t>(p * static_cast<double>(deviations.size() - 1))];
  };
  // Ten frames over a span of 20 intervals give 50 %; the share is capped at 100 % below.
  const double intervals = std::round(span / interval);
  std::printf("frames %zu in %.2f s: %.1f per s, %.1f%% of frame intervals carry a frame; "
              "step deviation p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              times.size(), span, static_cast<double>(times.size()) / span,
              100.0 * std::min(1.0, static_cast<double>(times.size()) / intervals), percentile(0.5),
              percentile(0.99), deviations.back());
}
