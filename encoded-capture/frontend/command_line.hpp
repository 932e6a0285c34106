// The capture program's command line: the two capture modes, their checks in
// the order the parent relies on, and the refusal texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/encoder.hpp"
#include "platform/capture.hpp"

namespace tovek {

extern const std::string kVersionLine;
extern const std::string kUsage;
extern const std::string kWindowUsage;
extern const std::string kInvalidSourceRect;

struct DisplayRequest {
  std::uint32_t displayID = 0;
  OutputSettings output;
  std::optional<Rect> sourceRect;
  bool allowUnmatchedParent = false;
};

struct WindowRequest {
  std::uint32_t windowID = 0;
  OutputSettings output;
  bool testWindow = false;
};

// True when the arguments (without argument 0) choose window mode.
bool isWindowMode(const std::vector<std::string>& args);

// Display-mode checks on the arguments without argument 0; raises CaptureError.
DisplayRequest checkDisplayArguments(const std::vector<std::string>& args);

// Window-mode checks on the arguments after "--window"; raises CaptureError.
WindowRequest checkWindowArguments(const std::vector<std::string>& list);

}  // namespace tovek
