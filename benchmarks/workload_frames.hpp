// Frame N of a capture benchmark workload, whole, as the drawing client puts
// it on the screen (workload_content.hpp), for the programs that work
// offline: the reference of a recorded frame, and the frames an encoder is
// fed without a screen. Every picture a workload shows at more than one
// frame is made once.
#pragma once

#include <cstdint>

#include "support/workload_content.hpp"

class WorkloadFrames {
 public:
  // Throws std::invalid_argument for the overlay mode (it has no reference:
  // what it covers is a terminal's).
  WorkloadFrames(workload::Mode mode, int width, int height, int fps);

  // The index the frame at interval I of a take shows.
  std::uint32_t indexAt(long interval) const;
  // Frame N with its code; valid until the next call.
  const workload::Canvas& frame(std::uint32_t n);

 private:
  workload::Mode mode_;
  int fps_;
  workload::Canvas frame_, ground_, second_, patch_;
  workload::TypingArea typing_{};
  std::vector<int> typed_;
};
