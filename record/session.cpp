/*
 * Settles the session from environment variables read through the caller's lookup, where an unset
 * variable and an empty one count the same.
 */
#include "session.hpp"

#include <stdexcept>
#include <string>

namespace tovek::record {

Session currentSession(const EnvironmentLookup& lookup) {
  const auto value = [&lookup](const char* name) {
    const char* found = lookup(name);
    return std::string(found != nullptr ? found : "");
  };
  // Matched exactly: "X11" throws, while an empty value falls through.
  const std::string forced = value("TOVEK_CAPTURE_BACKEND");
  if (forced == "x11") return Session::x11;
  if (forced == "portal") return Session::wayland;
  if (!forced.empty()) throw std::invalid_argument("TOVEK_CAPTURE_BACKEND must be x11 or portal, not \"" + forced + "\"");
  return !value("WAYLAND_DISPLAY").empty() || value("XDG_SESSION_TYPE") == "wayland" ? Session::wayland : Session::x11;
}

}  // namespace tovek::record
