/*
 * Keeps the latest captured picture and encodes it at the pace of the ticks, not of the samples.
 * takeSample stores the image and emits "ready" when keep calls for it; tick encodes whatever
 * image is held, so a still screen goes on producing frames. Each tick first fills the intervals
 * it missed, then encodes its own frame, drains the session and reports the time spent to the
 * effort governor. Errors from encoding, emitting and geometry updates go to encoder.fail.
 */
#include "take/frame_intake.hpp"

#include <algorithm>

#include "base/errors.hpp"

namespace tovek {

namespace {

// The names the diagnostics line has always listed for a sample's frame
// information, sorted.
constexpr const char* kFrameInfoKeys =
    "[\"SCStreamFrameInfoContentRect\", \"SCStreamFrameInfoScaleFactor\", "
    "\"SCStreamFrameInfoScreenRect\", \"SCStreamFrameInfoStatus\"]";

void logSample(const Encoder& encoder, const FrameInfo& info) {
  const int status = info.status == FrameStatus::complete ? 0 : 1;
  encoder.process.errorLine("sample status=" + std::to_string(status) + " keys=" + kFrameInfoKeys);
}

void updateGeometry(Encoder& encoder, const FrameInfo& info) {
  try {
    encoder.geometry.update(info, encoder.process.now());
  } catch (const std::exception& error) {
    encoder.fail(error);
  }
}

// Intervals a late tick missed (the machine was busy) repeat the frame before
// them, which costs next to nothing, so that every interval still carries a
// packet: the picture waits instead of time.
void repeatMissedFrames(Encoder& encoder, const PixelBuffer& image, std::int64_t nowUs, std::int64_t count) {
  const std::int64_t fps = encoder.settings.output.fps;
  // The cap of fps limits the repeats to one second's worth: at 30 fps, a tick that missed 45
  // intervals asks for 30 at most, 33,333 us apart.
  const std::vector<std::int64_t> missed =
      encoder.timeline.missedFrames(nowUs, 1'000'000 / fps, std::min(count, fps));
  if (!missed.empty() && encoder.diagnostics) {
    encoder.process.errorLine("late tick: " + std::to_string(missed.size()) + " frames repeated");
  }
  for (const std::int64_t ptsUs : missed) encoder.session->encodeFrame(image, ptsUs, false, PictureChange::unchanged);
}

void governEffort(Encoder& encoder, std::int64_t startUs, bool analysed) {
  // The clock started at the top of tick, so repeated frames and the draining of the session count
  // too.
  const std::int64_t encodeUs = encoder.process.now() - startUs;
  const EffortGovernor::Step step = encoder.effort.observe(startUs, encodeUs, analysed);
  if (step == EffortGovernor::Step::none) return;
  // The session may return no setting, and then nothing is logged.
  const auto setting = encoder.session->adjustEffort(step == EffortGovernor::Step::down ? -1 : 1);
  if (setting && encoder.diagnostics) {
    encoder.process.errorLine("encoder effort " + *setting + " after an encode of " + std::to_string(encodeUs) +
                              " us");
  }
}

}  // namespace

void takeSample(Encoder& encoder, const CaptureSample& sample) {
  if (!encoder.accepting) return;
  const FrameInfo& info = sample.info;
  if (encoder.diagnostics) logSample(encoder, info);
  const bool windowMode = encoder.settings.windowMode;
  // An idle sample returns before keep, so the picture already held stays the one that is encoded.
  if (info.status == FrameStatus::idle) {
    // A window that did not change may still have moved.
    if (windowMode && encoder.picture.ready()) updateGeometry(encoder, info);
    return;
  }
  if (encoder.picture.keep(sample.image, encoder.process.now())) {
    try {
      encoder.emit({{"kind", "ready"}, {"version", 1}});
    } catch (const std::exception& error) {
      encoder.fail(error);
    }
  }
  if (windowMode) updateGeometry(encoder, info);
}

void tick(Encoder& encoder, std::int64_t missed, std::optional<std::int64_t> dueUs) {
  TakeTimeline& timeline = encoder.timeline;
  const PixelBuffer* image = encoder.picture.image();
  // A tick can arrive before the first picture, during a pause or after the session is gone; it
  // then passes without sending a frame.
  if (!encoder.accepting || timeline.paused() || image == nullptr || !encoder.session || !timeline.begun()) {
    return;
  }
  const std::int64_t startUs = encoder.process.now();
  try {
    const std::int64_t atUs = timeline.tickTime(dueUs, startUs);
    // The missed intervals lie before this tick's own, so their frames are sent first to keep the
    // timestamps in order.
    if (missed > 0) repeatMissedFrames(encoder, *image, atUs, missed);
    const std::int64_t ptsUs = timeline.nextFramePts(atUs, !encoder.configured);
    // Read after the repeats, which are always marked unchanged, so that a waiting change is
    // reported with this tick's own frame.
    const PictureChange change = encoder.picture.takeChange();
    // Tells the governor whether this tick had real encoding to do; an unchanged picture with no
    // keyframe due may cost next to nothing and says little about the effort setting.
    const bool analysed = change == PictureChange::changed || timeline.keyframeDue();
    encoder.session->encodeFrame(*image, ptsUs, timeline.keyframeDue(), change);
    // Comes after both uses of keyframeDue, and is not reached if encodeFrame throws.
    timeline.keyframeSent();
    encoder.session->completeFrames();
    governEffort(encoder, startUs, analysed);
  } catch (const std::exception& error) {
    encoder.fail(error);
  }
}

}  // namespace tovek
