// An Encoder on scripted services: captured streams, test time, a scripted
// compression session, a queue that runs each item at once and a timer that
// ticks when the test fires it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pipeline/encoder.hpp"
#include "support/captured_process.hpp"
#include "support/doubles/manual_dispatch.hpp"
#include "support/doubles/scripted_capture.hpp"
#include "support/doubles/scripted_compression.hpp"

namespace tovek::testing {

inline EncoderSettings smallSettings(bool windowMode = false) {
  return {.output = {.width = 64, .height = 48, .fps = 30, .bitrate = 1000000}, .windowMode = windowMode};
}

struct SentPacket {
  std::int64_t ptsUs;
  std::int64_t durationUs;
  bool keyframe;
  bool operator==(const SentPacket&) const = default;
};

struct EncoderRig {
  explicit EncoderRig(EncoderSettings settings = smallSettings()) {
    encoder = std::make_unique<Encoder>(
        settings, EncoderServices{io.process(), compression, timers, std::make_unique<InlineQueue>()});
  }
  ScriptedSession& session() { return *compression.session; }
  // Starts the take's timeline as "go" would, without a timer.
  void begin(std::int64_t epochUs) { encoder->timeline.begin(epochUs); }
  // Fires the pacing timer at host time `nowUs`, `missed` instants late.
  void tickAt(std::int64_t nowUs, std::int64_t missed = 0) {
    io.clockUs = nowUs;
    timers.started.back()->fire(missed);
  }
  std::vector<SentPacket> packets() const {
    std::vector<SentPacket> sent;
    for (const auto& frame : io.frames()) {
      if (frame.header["kind"] == "packet") {
        sent.push_back({frame.header["ptsUs"], frame.header["durationUs"], frame.header["keyframe"]});
      }
    }
    return sent;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> list;
    for (const auto& frame : io.frames()) list.push_back(frame.header["kind"]);
    return list;
  }

  CapturedProcess io;
  ScriptedCompression compression;
  ManualTimerFactory timers;
  std::unique_ptr<Encoder> encoder;
};

// The message of the CaptureError that `action` raises, or "" for none.
std::string raisedMessage(const std::function<void()>& action);

}  // namespace tovek::testing
