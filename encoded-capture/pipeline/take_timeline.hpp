// The take's timeline: where stream time 0 lies in host time, how much paused
// time is cut out of it, and what the next encoded frame is stamped.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tovek {

class TakeTimeline {
 public:
  bool begun() const { return epoch_.has_value(); }
  // Host time of stream time 0; raises "Not begun".
  std::int64_t epochUs() const;
  // Starts stream time at host time `atUs`; raises "Already begun".
  void begin(std::int64_t atUs);

  // Host microseconds to stream time, pauses cut out; raises "Not begun".
  std::int64_t streamTime(std::int64_t hostUs) const;
  // Stream time back to host microseconds at the current cut-out total.
  std::int64_t hostTime(std::int64_t streamUs) const { return epochUs() + removedUs_ + streamUs; }

  bool paused() const { return pausedAt_.has_value(); }
  // Host time of the pause's cut, while paused.
  std::optional<std::int64_t> pausedAt() const { return pausedAt_; }
  // Pauses at stream time `cutUs`; raises "Invalid command state" while paused.
  void pause(std::int64_t cutUs);
  // Resumes at host time `atUs` (never before the pause's cut): the paused
  // span leaves stream time, and the next frame, a keyframe, starts where
  // the pause cut. Raises "Invalid command state" unless paused.
  void resume(std::int64_t atUs);

  // The host time a tick's frame is stamped with: when the tick was due
  // (`dueUs`), if known and after the last frame's, else `nowUs`.
  std::int64_t tickTime(std::optional<std::int64_t> dueUs, std::int64_t nowUs) const;
  // The stamp of a frame encoded at host time `nowUs`: the resume's cut
  // once after a resume, 0 for the take's first frame, else the elapsed
  // stream time.
  std::int64_t nextFramePts(std::int64_t nowUs, bool firstFrame);
  // The stamps of the frame intervals that passed between the last frame
  // and host time `nowUs` without one, when a tick came late: at most
  // `limit`, none before the first frame or across a resume.
  std::vector<std::int64_t> missedFrames(std::int64_t nowUs, std::int64_t periodUs, std::int64_t limit) const;
  bool keyframeDue() const { return keyframeDue_; }
  void keyframeSent() { keyframeDue_ = false; }

 private:
  std::optional<std::int64_t> epoch_;
  std::int64_t removedUs_ = 0;
  std::optional<std::int64_t> pausedAt_;
  std::optional<std::int64_t> resumePts_;
  std::optional<std::int64_t> lastFrameHostUs_;
  bool keyframeDue_ = true;
};

}  // namespace tovek
