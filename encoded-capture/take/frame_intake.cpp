#include "take/frame_intake.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/capture_error.hpp"
#include "pipeline/geometry.hpp"

namespace tovek {

namespace {

std::optional<std::int64_t> frameStatus(const nlohmann::json& info) {
  if (!info.is_object()) return std::nullopt;
  const auto status = info.find(kFrameInfoStatus);
  if (status == info.end() || !status->is_number_integer()) return std::nullopt;
  return status->get<std::int64_t>();
}

void logSample(const Encoder& encoder, const std::optional<std::int64_t>& status,
               const nlohmann::json& info) {
  std::vector<std::string> keys;
  if (info.is_object()) {
    for (const auto& item : info.items()) keys.push_back(item.key());
  }
  std::sort(keys.begin(), keys.end());
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  encoder.process.errorLine("sample status=" + (status ? std::to_string(*status) : "nil") +
                            " keys=" + list + "]");
}

void emitGeometryOrFail(Encoder& encoder, const nlohmann::json& info) {
  try {
    emitGeometry(encoder, info);
  } catch (const std::exception& error) {
    encoder.fail(error);
  }
}

}  // namespace

void takeSample(Encoder& encoder, const CaptureSample& sample) {
  if (sample.outputType != kOutputTypeScreen || !encoder.accepting) return;
  if (!sample.valid) return;
  if (!sample.attachments || !sample.attachments->is_array()) return;
  const auto& attachments = *sample.attachments;
  if (!std::all_of(attachments.begin(), attachments.end(),
                   [](const nlohmann::json& item) { return item.is_object(); })) {
    return;
  }
  const nlohmann::json info = attachments.empty() ? nlohmann::json::object() : attachments.front();
  const auto status = frameStatus(info);
  if (encoder.logGeometry) logSample(encoder, status, info);

  if (encoder.windowMode && encoder.ready) {
    if (!status) return;
    if (*status == kFrameStatusIdle) {
      emitGeometryOrFail(encoder, info);
      return;
    }
    if (*status != kFrameStatusComplete) return;
  } else if (status != kFrameStatusComplete) {
    return;
  }
  if (!sample.image) return;

  encoder.image = sample.image;
  encoder.lastFrameUs = encoder.process.now();
  if (!encoder.ready) {
    encoder.ready = true;
    try {
      encoder.emit({{"kind", "ready"}, {"version", 1}});
    } catch (const std::exception& error) {
      encoder.fail(error);
    }
  }
  if (encoder.windowMode) emitGeometryOrFail(encoder, info);
}

void tick(Encoder& encoder) {
  if (!encoder.accepting || encoder.pausedAt || !encoder.image || !encoder.session ||
      !encoder.epoch) {
    return;
  }
  const std::int64_t elapsed = encoder.process.now() - *encoder.epoch - encoder.removedUs;
  const std::int64_t ptsUs = encoder.resumeTimestamp ? *encoder.resumeTimestamp
                             : !encoder.configured   ? 0
                                                     : elapsed;
  encoder.resumeTimestamp.reset();
  try {
    check(encoder.session->encodeFrame(*encoder.image, ptsUs, encoder.forceKeyframe));
    encoder.forceKeyframe = false;
    check(encoder.session->completeFrames());
  } catch (const std::exception& error) {
    encoder.fail(error);
  }
}

}  // namespace tovek
