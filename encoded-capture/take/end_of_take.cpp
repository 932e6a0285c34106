/*
 * Settles a take and shuts its encoding down. Both applyFinish and windowClosed try a last tick if
 * nothing is configured yet, stop the timer and intake, flush lookBehind up to the end time, emit
 * "end" with the cut that flush returns, and invalidate the session. encoder.saved is set after
 * "end" has been emitted and turns away later endings.
 */
#include "take/end_of_take.hpp"

#include <string>

#include "take/frame_intake.hpp"
#include "take/hand_off.hpp"

namespace tovek {

namespace {

// Nothing is ticked or taken in after this.
void stopAccepting(Encoder& encoder) {
  encoder.accepting = false;
  if (encoder.timer) encoder.timer->cancel();
  encoder.timer.reset();
}

void invalidateSession(Encoder& encoder) {
  if (encoder.session) encoder.session->invalidate();
  encoder.session.reset();
}

}  // namespace

void applyFinish(Encoder& encoder, bool cancel, std::int64_t at) {
  if (encoder.saved) return;
  // A very short take may end before its first tick, so one is made here. It has to precede
  // stopAccepting, because tick does nothing once accepting is false.
  if (!cancel && !encoder.configured && encoder.timeline.begun()) tick(encoder);
  stopAccepting(encoder);
  encoder.picture.release();
  // The session goes whatever the outcome, once the outcome is decided.
  struct Invalidate {
    Encoder& encoder;
    ~Invalidate() { invalidateSession(encoder); }
  } invalidate{encoder};

  if (cancel) {
    encoder.lookBehind.drop();
    return;
  }
  const TakeTimeline& timeline = encoder.timeline;
  if (!timeline.begun() || !encoder.configured) throw CaptureError("No video received");
  // A paused take ends where it was paused, whatever the stop stamp says.
  const std::int64_t cut = encoder.lookBehind.flush(timeline.streamTime(timeline.pausedAt().value_or(at)));
  encoder.emit({{"kind", "end"}, {"endUs", cut}});
  encoder.saved = true;
}

void finish(Encoder& encoder, bool cancel, std::int64_t at) {
  // The lambda captures by reference, which relies on runOnQueue returning only after the work is
  // done.
  runOnQueue(*encoder.queue, [&] { applyFinish(encoder, cancel, at); });
}

void windowClosed(Encoder& encoder) {
  // Both flags are needed: a cancelled take has stopped accepting but never sets saved.
  if (!encoder.accepting || encoder.saved) return;
  const TakeTimeline& timeline = encoder.timeline;
  if (!timeline.begun()) encoder.fail(CaptureError("Window closed before the take began"));
  if (!encoder.configured) tick(encoder);
  stopAccepting(encoder);
  // The take lasts up to its last picture, and at least one frame.
  const std::int64_t end = timeline.pausedAt().value_or(
      std::max(encoder.picture.lastFrameUs(), timeline.hostTime(1'000'000 / encoder.settings.output.fps)));
  std::int64_t cut = 0;
  try {
    cut = encoder.lookBehind.flush(timeline.streamTime(end), true);
    if (!encoder.configured) throw CaptureError("No video received");
    encoder.emit({{"kind", "end"}, {"endUs", cut}});
  } catch (const std::exception& error) {
    encoder.fail(error);
  }
  encoder.saved = true;
  invalidateSession(encoder);
  encoder.process.errorLine("window closed, take ended at " + std::to_string(cut) + " us");
  encoder.process.end(0);
}

void streamStopped(Encoder& encoder, const StreamError& error) {
  if (encoder.saved) return;
  // Only in window mode does a closed window end the take normally; any other stop is reported as
  // a failure.
  if (encoder.settings.windowMode && error.fault == StreamFault::windowClosed) {
    windowClosed(encoder);
    return;
  }
  encoder.fail(error);
}

}  // namespace tovek
