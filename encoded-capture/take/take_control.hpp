// The take state machine: "go" starts the timeline and the pacing timer,
// "pause" cuts the video at its stamp, "resume" closes the gap in stream time.
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/encoder.hpp"

namespace tovek {

// Applies one command on the Encoder's queue and returns when it has been
// applied; raises its refusal.
void control(Encoder& encoder, const std::string& word, std::int64_t at);

// The command's work itself; must run on the Encoder's queue.
void applyControl(Encoder& encoder, const std::string& word, std::int64_t at);

// 1,000,000,000 / fps in integer division.
std::int64_t framePeriodNs(std::int64_t fps);

}  // namespace tovek
