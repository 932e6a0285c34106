// Tells whether a drawable changed since the last look, through the Damage
// extension: one notify when its damage turns non-empty, then one round
// trip per look to read and clear what was damaged.
#pragma once

#include <xcb/xcb.h>

#include "platform/capture.hpp"
#include "platform/x11/xcb_owners.hpp"

namespace tovek::x11 {

class DamageWatch {
 public:
  // Damage and XFixes must have been initialised on `connection`.
  DamageWatch(xcb_connection_t* connection, xcb_drawable_t drawable);

  // Takes a notify meant for this watch; false for any other event.
  bool handle(const xcb_generic_event_t& event);

  // True when anything inside `area` (drawable coordinates) was damaged since
  // the previous call; clears the damage either way.
  bool takeChange(const Rect& area);
  // True when anything was damaged since the previous call; clears it
  // without a round trip.
  bool takeAnyChange();

 private:
  xcb_connection_t* connection_;
  std::uint8_t notifyType_;
  Resource damage_;
  Resource parts_;
  bool notified_ = false;
};

// Negotiates the versions this service uses; false when one is missing.
bool initDamageAndFixes(xcb_connection_t* connection);

}  // namespace tovek::x11
