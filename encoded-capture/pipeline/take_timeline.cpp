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
  keyframeDue_ = true;
  resumePts_ = streamTime(resumedAt);
}

std::int64_t TakeTimeline::nextFramePts(std::int64_t nowUs, bool firstFrame) {
  const std::int64_t elapsed = streamTime(nowUs);
  const std::int64_t pts = resumePts_ ? *resumePts_ : firstFrame ? 0 : elapsed;
  resumePts_.reset();
  return pts;
}

}  // namespace tovek
