// Display mode: finds the display, leaves the recording application out of
// the picture, checks the output size against the display or the source
// rectangle, configures the stream and runs the take.
#pragma once

#include "frontend/command_line.hpp"
#include "frontend/encoded_capture.hpp"

namespace tovek {

// Raises the dimension refusals for an output of request.width × height on a
// display of displayWidth × displayHeight points at `scale` pixels per point.
void checkDisplayDimensions(const DisplayRequest& request, double displayWidth,
                            double displayHeight, double scale);

StreamConfiguration displayConfiguration(const DisplayRequest& request);

void runDisplay(const DisplayRequest& request, CaptureServices& services);

}  // namespace tovek
