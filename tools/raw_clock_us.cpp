// Prints microseconds of CLOCK_MONOTONIC_RAW, the clock the capture program's
// commands are stamped in, for scripts that drive a take.
#include <time.h>

#include <cstdio>

int main() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  std::printf("%lld\n", static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000);
}
