// The session driver: starts the capture, reads stamped commands one line at
// a time and applies each before reading the next, then stops the capture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/encoder.hpp"
#include "platform/capture.hpp"
#include "platform/line_source.hpp"

namespace tovek {

struct StampedCommand {
  std::string word;
  std::int64_t hostUs;
};

// A line split at runs of spaces into WORD and HOST_US; none for anything else.
std::optional<StampedCommand> parseStampedCommand(const std::string& line);

// |nowUs − stampUs| ≤ 9,999,999, without overflow for any pair of values.
bool withinStampWindow(std::int64_t stampUs, std::int64_t nowUs);

// Runs one take; returns after "stop" or the end of input once the capture has
// been stopped, or raises the error that ends the run.
void runSession(CaptureStream& stream, Encoder& encoder, LineSource& input);

}  // namespace tovek
