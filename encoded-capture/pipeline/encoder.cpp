#include "pipeline/encoder.hpp"

#include <cstdlib>
#include <cstring>

#include "pipeline/packet_assembly.hpp"

namespace tovek {

bool diagnosticsRequested() {
  const char* value = std::getenv("TOVEK_ENCODED_CAPTURE_LOG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

namespace {

CompressionSettings compressionSettings(const OutputSettings& output) {
  return {.width = static_cast<std::int32_t>(output.width),
          .height = static_cast<std::int32_t>(output.height),
          .bitRateCeiling = output.bitrate,
          .expectedFrameRate = output.fps,
          .maxKeyFrameInterval = 2 * output.fps};
}

}  // namespace

Encoder::Encoder(const EncoderSettings& encoderSettings, EncoderServices services)
    : process(std::move(services.process)),
      timers(services.timers),
      queue(std::move(services.queue)),
      settings(encoderSettings),
      diagnostics(diagnosticsRequested()),
      lookBehind(
          [this](const PendingPacket& packet, std::int64_t durationUs) {
            emit({{"kind", "packet"},
                  {"ptsUs", packet.ptsUs},
                  {"durationUs", durationUs},
                  {"keyframe", packet.keyframe}},
                 packet.bytes);
          },
          [this](const std::string& line) { process.errorLine(line); }),
      geometry(
          encoderSettings.output.width, encoderSettings.output.height, diagnostics,
          [this](const Header& message) { emit(message); },
          [this](const std::string& line) { process.errorLine(line); }),
      effort(1'000'000 / encoderSettings.output.fps) {
  session = services.compression.createSession(
      compressionSettings(settings.output), [this](const EncodedSample& sample) {
        // The encoder's callback cannot raise: a packet that cannot be
        // assembled ends the process.
        try {
          encoded(*this, sample);
        } catch (const std::exception& error) {
          fail(error);
        }
      });
}

Encoder::~Encoder() {
  // The timer posts to the queue, and work still queued touches every field:
  // stop the one, then let the other finish, before the fields go.
  timer.reset();
  queue.reset();
}

}  // namespace tovek
