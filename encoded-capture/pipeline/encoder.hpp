// The one object that holds a recording: compression session, latest picture,
// take timeline, look-behind buffer and geometry state. All of it is touched
// only by work running on `queue`, one item at a time, so nothing is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "pipeline/dispatch.hpp"
#include "pipeline/process.hpp"
#include "pipeline/transport.hpp"
#include "platform/compression.hpp"
#include "platform/pixel_buffer.hpp"

namespace tovek {

// One encoded frame waiting in the look-behind buffer.
struct PendingPacket {
  std::vector<std::uint8_t> bytes;
  std::int64_t ptsUs = 0;
  bool keyframe = false;
};

// The services an Encoder runs on; the program passes the real ones.
struct EncoderServices {
  Process process;
  CompressionPlatform& compression;
  TimerFactory& timers;
  std::unique_ptr<WorkQueue> queue;
};

struct EncoderSettings {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t fps = 0;
  std::int64_t bitrate = 0;
  bool windowMode = false;
};

// True when TOVEK_ENCODED_CAPTURE_LOG is exactly "1".
bool diagnosticsRequested();

class Encoder {
 public:
  // Creates, configures and prepares the compression session; raises its errors.
  Encoder(const EncoderSettings& settings, EncoderServices services);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void emit(const Header& header, std::span<const std::uint8_t> payload = {}) const {
    tovek::emit(process.out, header, payload);
  }
  [[noreturn]] void fail(const std::exception& error) const { process.fail(error); }

  // The services; not take state.
  const Process process;
  CompressionPlatform& compression;
  TimerFactory& timers;

  std::unique_ptr<WorkQueue> queue;                  //  1
  std::unique_ptr<CompressionSession> session;       //  2
  std::shared_ptr<const PixelBuffer> image;          //  3
  std::unique_ptr<RepeatingTimer> timer;             //  4
  std::optional<std::int64_t> epoch;                 //  5
  std::deque<PendingPacket> pending;                 //  6
  std::int64_t emittedEnd = 0;                       //  7
  std::optional<std::int64_t> resumeTimestamp;       //  8
  bool configured = false;                           //  9
  bool accepting = true;                             // 10
  bool ready = false;                                // 11
  std::optional<std::int64_t> pausedAt;              // 12
  std::int64_t removedUs = 0;                        // 13
  bool forceKeyframe = true;                         // 14
  const std::int64_t fps;                            // 15
  const bool windowMode;                             // 16
  const std::int64_t outWidth;                       // 17
  const std::int64_t outHeight;                      // 18
  std::int64_t lastFrameUs = 0;                      // 19
  std::optional<std::vector<double>> lastGeometry;   // 20
  bool saved = false;                                // 21
  const bool logGeometry;                            // 22
};

}  // namespace tovek
