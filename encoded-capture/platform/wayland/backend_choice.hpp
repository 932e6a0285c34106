// Which capture backend a run uses: the ScreenCast portal on a Wayland
// session, the X server otherwise, unless TOVEK_CAPTURE_BACKEND names one.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace tovek {

enum class CaptureBackend { x11, portal };

// Reads a variable of the environment; null when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Raises std::invalid_argument when TOVEK_CAPTURE_BACKEND is set to
// anything but "x11" or "portal".
CaptureBackend chooseCaptureBackend(const EnvironmentLookup& lookup);

}  // namespace tovek
