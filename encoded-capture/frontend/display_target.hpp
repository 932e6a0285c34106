// Display mode: finds the display, leaves the recording application out of
// the picture, checks the output size against the display or the source
// rectangle, and runs the take.
#pragma once

#include "frontend/command_line.hpp"
#include "frontend/encoded_capture.hpp"

namespace tovek {

// Raises the dimension refusals for the request's output on a display of
// displayWidth × displayHeight.
void checkDisplayDimensions(const DisplayRequest& request, double displayWidth, double displayHeight);

void runDisplay(const DisplayRequest& request, CaptureServices& services);

}  // namespace tovek
