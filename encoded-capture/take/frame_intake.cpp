#include "take/frame_intake.hpp"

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

}  // namespace

void takeSample(Encoder& encoder, const CaptureSample& sample) {
  if (!encoder.accepting) return;
  const FrameInfo& info = sample.info;
  if (encoder.diagnostics) logSample(encoder, info);
  const bool windowMode = encoder.settings.windowMode;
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

void tick(Encoder& encoder) {
  TakeTimeline& timeline = encoder.timeline;
  const PixelBuffer* image = encoder.picture.image();
  if (!encoder.accepting || timeline.paused() || image == nullptr || !encoder.session || !timeline.begun()) {
    return;
  }
  const std::int64_t ptsUs = timeline.nextFramePts(encoder.process.now(), !encoder.configured);
  try {
    encoder.session->encodeFrame(*image, ptsUs, timeline.keyframeDue());
    timeline.keyframeSent();
    encoder.session->completeFrames();
  } catch (const std::exception& error) {
    encoder.fail(error);
  }
}

}  // namespace tovek
