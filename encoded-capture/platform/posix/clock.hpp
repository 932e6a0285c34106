// The process's clocks: CLOCK_MONOTONIC for pacing (it may be slewed, never
// stepped) and CLOCK_MONOTONIC_RAW for the host time that parents stamp.
#pragma once

#include <cstdint>

namespace tovek {

std::int64_t monotonicNs();

// Host microseconds of CLOCK_MONOTONIC_RAW, truncated.
std::int64_t hostUs();

// The host microseconds of a recent CLOCK_MONOTONIC instant.
std::int64_t hostUsAt(std::int64_t monotonicInstantNs);

// Sleeps until CLOCK_MONOTONIC reaches `deadlineNs`, through signals.
void sleepUntilMonotonic(std::int64_t deadlineNs);

}  // namespace tovek
