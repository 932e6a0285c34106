#include "take/end_of_take.hpp"

#include <string>

#include "pipeline/lookbehind.hpp"
#include "platform/capture.hpp"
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
  if (!cancel && !encoder.configured && encoder.epoch) tick(encoder);
  stopAccepting(encoder);
  encoder.image.reset();
  // The session goes whatever the outcome, once the outcome is decided.
  struct Invalidate {
    Encoder& encoder;
    ~Invalidate() { invalidateSession(encoder); }
  } invalidate{encoder};

  if (cancel) {
    encoder.pending.clear();
    return;
  }
  if (!encoder.epoch || !encoder.configured) throw CaptureError("No video received");
  const std::int64_t cut = flush(encoder, encoder.pausedAt ? *encoder.pausedAt : at);
  encoder.emit({{"kind", "end"}, {"endUs", cut}});
  encoder.saved = true;
  encoder.pending.clear();
}

void finish(Encoder& encoder, bool cancel, std::int64_t at) {
  runOnQueue(*encoder.queue, [&] { applyFinish(encoder, cancel, at); });
}

void windowClosed(Encoder& encoder) {
  if (!encoder.accepting || encoder.saved) return;
  if (!encoder.epoch) encoder.fail(CaptureError("Window closed before the take began"));
  if (!encoder.configured) tick(encoder);
  stopAccepting(encoder);
  const std::int64_t end =
      encoder.pausedAt ? *encoder.pausedAt
                       : std::max(encoder.lastFrameUs,
                                  *encoder.epoch + encoder.removedUs + 1'000'000 / encoder.fps);
  std::int64_t cut = 0;
  try {
    cut = flush(encoder, end, true);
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

void streamStopped(Encoder& encoder, const PlatformError& error) {
  if (encoder.saved) return;
  if (encoder.windowMode && error.domain == kStreamErrorDomain &&
      error.code == kStreamErrorWindowClosed) {
    windowClosed(encoder);
    return;
  }
  encoder.fail(error);
}

}  // namespace tovek
