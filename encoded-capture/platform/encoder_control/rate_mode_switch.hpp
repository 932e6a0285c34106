// When a stream changes between x264's rate control and constant
// quantisers. x264's control runs a low-resolution cost pass and adaptive
// quantisation over every whole picture, a fifth of a terminal's encode and
// near a third of flat full-screen motion's; constant quantisers spare them
// where the ceiling leaves plenty of room. Each mode runs in an encoder of
// its own, which takes over at a keyframe the stream has anyway.
#pragma once

#include <optional>

#include "platform/encoder_control/rate_controller.hpp"

namespace tovek {

class RateModeSwitch {
 public:
  explicit RateModeSwitch(RateMode start) : mode_(start) {}

  RateMode mode() const { return mode_; }
  // The other mode, when the content asks for it: constant quantisers from
  // busy far under the ceiling (AnalysisEconomy::busyFarUnder) until the
  // content's cost at the base passes the ceiling (RateController). A change
  // costs about 0.1 s of CPU at 1920 x 1080 (a fresh encoder's memory), which
  // a still screen with a clock, a picture a second, never wins back.
  std::optional<RateMode> wanted(bool overCeiling, bool busyFarUnder) const;
  // Whether the other mode's encoder may take over at a picture the stream
  // asks to be a keyframe or not: only at one, and never at the second of
  // two in a row, whose identifiers each encoder counts for itself.
  bool mayChangeAt(bool keyframe) const { return keyframe && !lastKeyframe_; }
  void change();
  // After each access unit: whether it was a keyframe.
  void observe(bool keyframe) { lastKeyframe_ = keyframe; }

 private:
  RateMode mode_;
  bool lastKeyframe_ = false;
};

}  // namespace tovek
