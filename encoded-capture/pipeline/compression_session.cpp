/*
 * Opens and configures the encoder's compression session, then routes its output callback into
 * packet assembly. Preparation comes last, once every property is set. Standard exceptions raised
 * while a frame is handled go to encoder.fail instead of leaving the callback.
 */
#include "pipeline/compression_session.hpp"

#include <string>

#include "pipeline/capture_error.hpp"
#include "pipeline/packet_assembly.hpp"

namespace tovek {

void setUpCompressionSession(Encoder& encoder, std::int64_t width, std::int64_t height,
                             std::int64_t bitrate) {
  // The callback holds a reference to the encoder, so the encoder must outlive the session.
  CompressionOutput output = [&encoder](std::int32_t status, const EncodedSample* sample) {
    compressionOutput(encoder, status, sample);
  };
  check(encoder.compression.createSession(static_cast<std::int32_t>(width),
                                          static_cast<std::int32_t>(height), std::move(output),
                                          encoder.session));
  if (!encoder.session) throw CaptureError("Missing encoder");
  auto& session = *encoder.session;
  check(session.setProperty(CompressionProperty::RealTime, true));
  check(session.setProperty(CompressionProperty::AllowFrameReordering, false));
  check(session.setProperty(CompressionProperty::AverageBitRate, bitrate));
  check(session.setProperty(CompressionProperty::ExpectedFrameRate, encoder.fps));
  // Counted in frames: at 30 fps the limit is 60, two seconds of video.
  check(session.setProperty(CompressionProperty::MaxKeyFrameInterval, 2 * encoder.fps));
  check(session.prepareToEncodeFrames());
}

void compressionOutput(Encoder& encoder, std::int32_t status, const EncodedSample* sample) {
  // fail does not return, so the null check below is reached only with status 0.
  if (status != 0) encoder.fail(CaptureError("Native status " + std::to_string(status)));
  if (sample == nullptr) return;
  try {
    encoded(encoder, *sample);
  } catch (const std::exception& error) {
    encoder.fail(error);
  }
}

}  // namespace tovek
