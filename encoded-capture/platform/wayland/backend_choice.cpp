/*
 * Decides from the environment alone: a non-empty override wins, then either sign of Wayland
 * selects the portal, and X11 is what remains.
 */
#include "platform/wayland/backend_choice.hpp"

#include <cstring>

namespace tovek {

namespace {

bool nonEmpty(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

CaptureBackend chooseCaptureBackend(const EnvironmentLookup& lookup) {
  // An empty value counts as unset and falls through to detection; matching is case-sensitive, so
  // "X11" throws.
  if (const char* chosen = lookup("TOVEK_CAPTURE_BACKEND"); nonEmpty(chosen)) {
    if (std::strcmp(chosen, "x11") == 0) return CaptureBackend::x11;
    if (std::strcmp(chosen, "portal") == 0) return CaptureBackend::portal;
    throw std::invalid_argument("TOVEK_CAPTURE_BACKEND must be x11 or portal, not \"" + std::string(chosen) +
                                "\"");
  }
  const char* session = lookup("XDG_SESSION_TYPE");
  if (nonEmpty(lookup("WAYLAND_DISPLAY")) || (session != nullptr && std::strcmp(session, "wayland") == 0)) {
    return CaptureBackend::portal;
  }
  return CaptureBackend::x11;
}

}  // namespace tovek
