#include "pipeline/take_timeline.hpp"

#include <algorithm>

#include "base/errors.hpp"

namespace tovek {

std::int64_t TakeTimeline::epochUs() const {
  if (!epoch_) throw CaptureError("Not begun");
  return *epoch_;
}

void TakeTimeline::begin(std::int64_t atUs) {
  if (epoch_) throw CaptureError("Already begun");
  epoch_ = atUs;
}

std::int64_t TakeTimeline::streamTime(std::int64_t hostUs) const { return hostUs - epochUs() - removedUs_; }

void TakeTimeline::pause(std::int64_t cutUs) {
  if (pausedAt_) throw CaptureError("Invalid command state");
  pausedAt_ = hostTime(cutUs);
}

void TakeTimeline::resume(std::int64_t atUs) {
  if (!pausedAt_) throw CaptureError("Invalid command state");
  const std::int64_t resumedAt = std::max(atUs, *pausedAt_);
  removedUs_ += resumedAt - *pausedAt_;
  pausedAt_.reset();
  lastFrameHostUs_.reset();
  keyframeDue_ = true;
  resumePts_ = streamTime(resumedAt);
}

std::int64_t TakeTimeline::tickTime(std::optional<std::int64_t> dueUs, std::int64_t nowUs) const {
  // A tick that waited behind a slow encode on the queue keeps its place on
  // the frame grid; a frame stamped since (at a resume) keeps stamps rising.
  if (!dueUs || *dueUs > nowUs || (lastFrameHostUs_ && *dueUs <= *lastFrameHostUs_)) return nowUs;
  return *dueUs;
}

std::int64_t TakeTimeline::nextFramePts(std::int64_t nowUs, bool firstFrame) {
  const std::int64_t elapsed = streamTime(nowUs);
  const std::int64_t pts = resumePts_ ? *resumePts_ : firstFrame ? 0 : elapsed;
  resumePts_.reset();
  lastFrameHostUs_ = nowUs;
  return pts;
}

std::vector<std::int64_t> TakeTimeline::missedFrames(std::int64_t nowUs, std::int64_t periodUs,
                                                     std::int64_t limit) const {
  std::vector<std::int64_t> stamps;
  if (!lastFrameHostUs_ || resumePts_ || pausedAt_) return stamps;
  // Whole intervals only: a tick a little late has missed nothing.
  const std::int64_t missed = std::min((nowUs - *lastFrameHostUs_ + periodUs / 2) / periodUs - 1, limit);
  for (std::int64_t i = 1; i <= missed; ++i) stamps.push_back(streamTime(*lastFrameHostUs_ + i * periodUs));
  return stamps;
}

}  // namespace tovek
