// Why a capture stream refused, failed or stopped by itself.
#pragma once

#include <string>

#include "base/errors.hpp"

namespace tovek {

enum class StreamFault {
  windowClosed,           // the captured window is gone
  failedToStart,          // what was asked cannot be captured
  connectionInterrupted,  // the display server went away
  attemptToStart,         // start or output asked of a stream in the wrong state
  attemptToStop,          // stop asked of a stream that is not running
  internal,               // anything else
};

// A stream fault with its description. It reads, in a fatal report, as the
// error domain and code that parents have always been shown for it.
struct StreamError : PlatformError {
  StreamError(StreamFault why, std::string text);
  StreamFault fault;
};

}  // namespace tovek
