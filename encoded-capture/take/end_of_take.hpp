// The three ways a take ends: "stop" (settled up to its stamp, then "end"),
// the end of standard input (buffered video dropped, no "end"), and the
// capture stream stopping by itself (the window closing, or a fatal error).
#pragma once

#include <cstdint>

#include "pipeline/encoder.hpp"
#include "platform/stream_error.hpp"

namespace tovek {

// Ends the take on the Encoder's queue and returns when that is done; raises
// "No video received" or a write error.
void finish(Encoder& encoder, bool cancel, std::int64_t at);

// The work of finish itself; must run on the Encoder's queue.
void applyFinish(Encoder& encoder, bool cancel, std::int64_t at);

// The captured window went away: ends the take at its last picture and the
// process with status 0, or with the fatal report when there is no video.
void windowClosed(Encoder& encoder);

// The stream's stop notice, on the Encoder's queue.
void streamStopped(Encoder& encoder, const StreamError& error);

}  // namespace tovek
