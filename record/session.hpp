// Which desktop tovek-record records: the helper's own rule, so that both
// agree on X11 or the portal without asking each other.
#pragma once

#include <functional>

namespace tovek::record {

enum class Session { x11, wayland };

using EnvironmentLookup = std::function<const char*(const char*)>;

// Wayland when WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland";
// TOVEK_CAPTURE_BACKEND=x11|portal overrides. Throws std::invalid_argument
// for another value of the override.
Session currentSession(const EnvironmentLookup& lookup);

}  // namespace tovek::record
