#include "pipeline/encoder.hpp"

#include <cstdlib>
#include <cstring>

#include "pipeline/compression_session.hpp"

namespace tovek {

bool diagnosticsRequested() {
  const char* value = std::getenv("TOVEK_ENCODED_CAPTURE_LOG");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

Encoder::Encoder(const EncoderSettings& settings, EncoderServices services)
    : process(std::move(services.process)),
      compression(services.compression),
      timers(services.timers),
      queue(std::move(services.queue)),
      fps(settings.fps),
      windowMode(settings.windowMode),
      outWidth(settings.width),
      outHeight(settings.height),
      logGeometry(diagnosticsRequested()) {
  setUpCompressionSession(*this, settings.width, settings.height, settings.bitrate);
}

Encoder::~Encoder() {
  // The timer posts to the queue, and work still queued touches every field:
  // stop the one, then let the other finish, before the fields go.
  timer.reset();
  queue.reset();
}

}  // namespace tovek
