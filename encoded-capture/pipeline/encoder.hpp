// The one object that holds a recording: the compression session, the newest
// picture, the take's timeline, the look-behind buffer and geometry state.
// All of it is touched only by work running on `queue`, one item at a time,
// so nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/dispatch.hpp"
#include "base/process.hpp"
#include "platform/encoder_control/effort_governor.hpp"
#include "pipeline/geometry.hpp"
#include "pipeline/latest_picture.hpp"
#include "pipeline/lookbehind.hpp"
#include "pipeline/take_timeline.hpp"
#include "pipeline/transport.hpp"
#include "platform/compression.hpp"

namespace tovek {

// What the parent asked the video to be.
struct OutputSettings {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  std::int64_t bitrate = 0;
};

struct EncoderSettings {
  OutputSettings output;
  bool windowMode = false;
};

// The services an Encoder runs on; the program passes the real ones.
struct EncoderServices {
  Process process;
  CompressionPlatform& compression;
  TimerFactory& timers;
  std::unique_ptr<WorkQueue> queue;
};

// True when TOVEK_ENCODED_CAPTURE_LOG is exactly "1".
bool diagnosticsRequested();

class Encoder {
 public:
  // Opens the compression session; raises its errors.
  Encoder(const EncoderSettings& settings, EncoderServices services);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void emit(const Header& header, std::span<const std::uint8_t> payload = {}) const {
    tovek::emit(process, header, payload);
  }
  [[noreturn]] void fail(const std::exception& error) const { process.fail(error); }

  // The services and settings; not take state.
  const Process process;
  TimerFactory& timers;
  std::unique_ptr<WorkQueue> queue;
  const EncoderSettings settings;
  const bool diagnostics;

  std::unique_ptr<CompressionSession> session;  // until the take ends
  std::unique_ptr<RepeatingTimer> timer;        // from "go" until the take ends
  TakeTimeline timeline;
  LookBehindBuffer lookBehind;
  LatestPicture picture;
  GeometryReport geometry;
  EffortGovernor effort;
  bool configured = false;  // "config" went out
  bool accepting = true;    // samples and ticks are still taken in
  bool saved = false;       // the take ended with "end"
};

}  // namespace tovek
