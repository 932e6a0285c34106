// The sizes of the Wayland compositor's outputs, for the default --size on a
// Wayland session, where the helper records through the portal.
#pragma once

#include <vector>

#include "options.hpp"

namespace tovek::record {

// Each output's current mode in pixels, in the order the compositor
// announced them. Throws TargetError when the compositor cannot be reached.
std::vector<Size> waylandOutputSizes();

}  // namespace tovek::record
