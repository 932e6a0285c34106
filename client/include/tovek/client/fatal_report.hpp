// The capture helper's fatal report, "encoded-capture: CaptureError(message:
// "...")", read back into its message.
#pragma once

#include <optional>
#include <string>

namespace tovek::client {

// The message of a fatal report line; a platform error's description as it
// stands; nothing for a line that is not a fatal report (the clamp line, the
// window-closed line, diagnostics).
std::optional<std::string> fatalReportMessage(const std::string& line);

}  // namespace tovek::client
