/*
 * Applies the commands "go", "pause" and "resume" to the Encoder's timeline, look-behind buffer
 * and timer. control hands each command to the queue and waits; applyControl checks the state
 * there and picks the step. A refusal is thrown on the queue and reaches control's caller through
 * runOnQueue.
 */
#include "take/take_control.hpp"

#include <string>

#include "base/errors.hpp"
#include "take/frame_intake.hpp"
#include "take/hand_off.hpp"

namespace tovek {

// 30 fps gives 33,333,333 ns; the fraction is dropped.
std::int64_t framePeriodNs(std::int64_t fps) { return 1'000'000'000 / fps; }

namespace {

void go(Encoder& encoder, std::int64_t at) {
  encoder.timeline.begin(at);
  // The take starts at the stamp with the picture of its first tick.
  const std::int64_t lateUs = encoder.process.now() - at;
  // Nanoseconds to microseconds: at 30 fps a delay above 33,333 µs is reported. A stamp still
  // ahead gives a negative delay and no message.
  if (lateUs > framePeriodNs(encoder.settings.output.fps) / 1000) {
    encoder.process.errorLine("late go: first frame held for " + std::to_string(lateUs) + " us");
  }
  // The timer holds no strong reference: it must not keep the Encoder alive.
  encoder.timer = encoder.timers.start(*encoder.queue, framePeriodNs(encoder.settings.output.fps),
                                       [&encoder](std::int64_t missed, std::optional<std::int64_t> dueUs) {
                                         tick(encoder, missed, dueUs);
                                       });
}

void pause(Encoder& encoder, std::int64_t at) {
  // Checked before the flush, which would otherwise have sent packets for a pause that is then
  // refused.
  if (encoder.timeline.paused()) throw CaptureError("Invalid command state");
  // The timeline pauses at the cut that flush returns, which can be later than the stamp if
  // packets already sent reach past it.
  encoder.timeline.pause(encoder.lookBehind.flush(encoder.timeline.streamTime(at)));
}

void resume(Encoder& encoder, std::int64_t at) {
  encoder.timeline.resume(at);
  // Encodes a frame at once instead of waiting for the timer's next tick.
  tick(encoder);
}

}  // namespace

void applyControl(Encoder& encoder, const std::string& word, std::int64_t at) {
  if (!encoder.picture.ready()) throw CaptureError("Capture not ready");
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
