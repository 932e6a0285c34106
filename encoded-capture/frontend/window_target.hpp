// Window mode: finds the window among the shareable content, configures a
// capture of that window alone, scaled to fit the output, and runs the take.
#pragma once

#include <string>
#include <vector>

#include "frontend/command_line.hpp"
#include "frontend/encoded_capture.hpp"

namespace tovek {

// The arguments after "--window"; raises what ends the run.
void runWindow(const std::vector<std::string>& list, CaptureServices& services);

}  // namespace tovek
