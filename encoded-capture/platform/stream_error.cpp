/*
 * Maps each fault to the numeric code its error carries beside the fault itself and the text.
 */
#include "platform/stream_error.hpp"

#include <cstdint>

namespace tovek {

namespace {

std::int64_t codeOf(StreamFault fault) {
  switch (fault) {
    case StreamFault::windowClosed: return -3815;
    case StreamFault::failedToStart: return -3802;
    case StreamFault::connectionInterrupted: return -3805;
    case StreamFault::attemptToStart: return -3807;
    case StreamFault::attemptToStop: return -3808;
    // Shares the fallback below, so a fault without a case also reads as -3811.
    case StreamFault::internal: break;
  }
  return -3811;
}

}  // namespace

StreamError::StreamError(StreamFault why, std::string text)
    : PlatformError("SCStreamErrorDomain", codeOf(why), std::move(text)), fault(why) {}

}  // namespace tovek
