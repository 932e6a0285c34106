// An Encoder on scripted services: captured streams, test time, a scripted
// compression session, and a queue and timer that run by hand.
#pragma once

#include <memory>

#include "pipeline/encoder.hpp"
#include "platform/doubles/manual_dispatch.hpp"
#include "platform/doubles/scripted_compression.hpp"
#include "support/captured_process.hpp"

namespace tovek::testing {

inline EncoderSettings smallSettings(bool windowMode = false) {
  return {.width = 64, .height = 48, .fps = 30, .bitrate = 1000000, .windowMode = windowMode};
}

struct EncoderRig {
  explicit EncoderRig(EncoderSettings settings = smallSettings()) {
    auto manual = std::make_unique<ManualQueue>();
    queue = manual.get();
    encoder = std::make_unique<Encoder>(
        settings, EncoderServices{io.process(), compression, timers, std::move(manual)});
  }
  ScriptedSession& session() { return *compression.session; }
  // Starts the take's timeline as "go" would, without a timer.
  void begin(std::int64_t epochUs) { encoder->epoch = epochUs; }

  CapturedProcess io;
  ScriptedCompression compression;
  ManualTimerFactory timers;
  ManualQueue* queue = nullptr;
  std::unique_ptr<Encoder> encoder;
};

}  // namespace tovek::testing
