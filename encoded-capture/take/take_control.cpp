#include "take/take_control.hpp"

#include "pipeline/capture_error.hpp"
#include "pipeline/lookbehind.hpp"
#include "take/frame_intake.hpp"
#include "take/hand_off.hpp"

namespace tovek {

std::int64_t framePeriodNs(std::int64_t fps) { return 1'000'000'000 / fps; }

namespace {

void go(Encoder& encoder, std::int64_t at) {
  if (encoder.epoch) throw CaptureError("Already begun");
  encoder.epoch = at;
  // The timer holds no strong reference: it must not keep the Encoder alive.
  encoder.timer = encoder.timers.start(*encoder.queue, framePeriodNs(encoder.fps),
                                       [&encoder] { tick(encoder); });
}

void pause(Encoder& encoder, std::int64_t at) {
  if (encoder.pausedAt) throw CaptureError("Invalid command state");
  const std::int64_t cut = flush(encoder, at);
  encoder.pausedAt = *encoder.epoch + encoder.removedUs + cut;
}

void resume(Encoder& encoder, std::int64_t at) {
  if (!encoder.pausedAt) throw CaptureError("Invalid command state");
  const std::int64_t r = std::max(at, *encoder.pausedAt);
  encoder.removedUs += r - *encoder.pausedAt;
  encoder.pausedAt.reset();
  encoder.forceKeyframe = true;
  encoder.resumeTimestamp = r - *encoder.epoch - encoder.removedUs;
  tick(encoder);
}

}  // namespace

void applyControl(Encoder& encoder, const std::string& word, std::int64_t at) {
  if (!encoder.ready) throw CaptureError("Capture not ready");
  if (word == "go") {
    go(encoder, at);
  } else if (word == "pause") {
    pause(encoder, at);
  } else if (word == "resume") {
    resume(encoder, at);
  } else {
    throw CaptureError("Invalid command state");
  }
}

void control(Encoder& encoder, const std::string& word, std::int64_t at) {
  runOnQueue(*encoder.queue, [&] { applyControl(encoder, word, at); });
}

}  // namespace tovek
