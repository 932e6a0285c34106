/*
 * Reads the raw monotonic clock as whole microseconds, dropping the nanosecond remainder, and
 * formats command lines that carry such a stamp.
 */
#include "tovek/client/clock.hpp"

#include <time.h>

namespace tovek::client {

std::int64_t rawClockUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::string stampedCommand(const std::string& word, std::int64_t stampUs) {
  return word + " " + std::to_string(stampUs) + "\n";
}

}  // namespace tovek::client
