// The take's timeline as tovek-record stamps it: host microseconds of "go",
// of the pauses and resumes, and the stream time they leave, so that the
// progress line and --duration agree with the helper's own packet times.
#pragma once

#include <cstdint>
#include <optional>

namespace tovek::record {

class Timeline {
 public:
  void go(std::int64_t hostUs) { goUs_ = hostUs; }
  void pause(std::int64_t hostUs) { pausedAtUs_ = hostUs; }
  // The helper resumes no earlier than the pause point.
  void resume(std::int64_t hostUs);

  bool begun() const { return goUs_.has_value(); }
  bool paused() const { return pausedAtUs_.has_value(); }
  // Stream time at host time `hostUs` (held at the pause point while paused).
  std::int64_t streamUs(std::int64_t hostUs) const;
  // The host instant at which stream time reaches `streamUs` if recording
  // goes on; nothing before "go" or while paused.
  std::optional<std::int64_t> hostUsAt(std::int64_t streamUs) const;

 private:
  std::optional<std::int64_t> goUs_;
  std::optional<std::int64_t> pausedAtUs_;
  std::int64_t removedUs_ = 0;
};

}  // namespace tovek::record
