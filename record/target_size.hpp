// The output size tovek-record picks when none is given: the target's own
// size in pixels, as the X server or the Wayland compositor reports it, made
// even for the encoder.
#pragma once

#include <stdexcept>

#include "options.hpp"
#include "session.hpp"

namespace tovek::record {

// The display server cannot be reached or has no such display or window.
struct TargetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The size of what `options` names: the rectangle, the window (X11 only),
// or display N (the X server's RandR monitor N, or the whole screen when it
// lists none; on Wayland the compositor's output N).
Size targetSize(const Options& options, Session session);

}  // namespace tovek::record
