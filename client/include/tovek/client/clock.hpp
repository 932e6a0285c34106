// The clock the capture helper's commands are stamped in.
#pragma once

#include <cstdint>
#include <string>

namespace tovek::client {

// Whole microseconds of CLOCK_MONOTONIC_RAW.
std::int64_t rawClockUs();

// One command line for the helper's standard input: "WORD HOST_US\n".
std::string stampedCommand(const std::string& word, std::int64_t stampUs);

}  // namespace tovek::client
