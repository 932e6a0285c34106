// Whether the process was started with its three standard streams open.
#pragma once

namespace tovek {

// "input", "output" or "error" for the first standard stream that is not
// open; null when all three are.
const char* closedStandardStream();

}  // namespace tovek
