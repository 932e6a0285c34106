// Whether the encoder may analyse less because its stream runs far under the
// rate ceiling. Under constant-quality control, lighter analysis keeps the
// picture's quality and costs bits instead, which a stream using a small part
// of its ceiling can spare: on terminals and flat full-screen motion it cut
// the encode by a third for 0.1 to 0.2 dB and up to 16 % more bits. Near the
// ceiling bits are the quality, and scrolling text lost 2 dB, so it stops.
#pragma once

#include <cstdint>
#include <optional>

namespace tovek {

class AnalysisEconomy {
 public:
  // `window`: frame intervals judged together (the keyframe interval, so
  // that each window holds one keyframe); `ceilingBytes`: what the rate
  // ceiling allows over such a window.
  AnalysisEconomy(int window, std::int64_t ceilingBytes) : window_(window), ceilingBytes_(ceilingBytes) {}

  // After each encoded picture: the intervals since the one before and the
  // bytes it took. Returns the new setting when it changes, at the end of a
  // window.
  std::optional<bool> observe(int intervals, std::int64_t bytes);

  bool economical() const { return economical_; }
  // Busy far under the ceiling: the window under way, once half gone (the
  // last one before), runs at a share that starts the economy and has an
  // encoded picture in at least one interval of six. What is worth a change
  // of rate mode (RateModeSwitch), which half a window decides so
  // that a take's second keyframe already has it.
  bool busyFarUnder() const;

 private:
  // The window under way has had an encoded picture in one interval of six.
  bool busyWindow() const;

  int window_;
  std::int64_t ceilingBytes_;
  int intervals_ = 0;
  std::int64_t bytes_ = 0;
  int pictures_ = 0;
  bool economical_ = false;
  bool busy_ = false;  // the last window
};

}  // namespace tovek
