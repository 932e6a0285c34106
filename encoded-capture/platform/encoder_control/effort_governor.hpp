// Keeps encodes inside the frame interval on a busy machine. When ticks run
// late (an encode takes most of the interval, or a tick is lost because the
// one before it overran), the encoder is asked to analyse less per frame:
// the picture gets a little worse, the stream keeps its rate. When encodes
// have been comfortably early for a while, it is asked to analyse more again,
// never more than at the start.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace tovek {

class EffortGovernor {
 public:
  enum class Step { none, down, up };

  explicit EffortGovernor(std::int64_t periodUs) : periodUs_(periodUs) {}

  // After each tick that submitted a picture: when it started and how long
  // the encoder took (host microseconds); `analysed` is false for a frame
  // that only repeated the previous one, whose cost says nothing of the
  // encoder's effort.
  Step observe(std::int64_t startUs, std::int64_t encodeUs, bool analysed);

 private:
  std::int64_t periodUs_;
  std::optional<std::int64_t> previousStartUs_;
  std::deque<bool> recentLate_;   // the last ticks, newest at the back
  std::int64_t comfortable_ = 0;  // ticks in a row early enough to do more
  std::int64_t sinceStep_ = 0;
};

}  // namespace tovek
