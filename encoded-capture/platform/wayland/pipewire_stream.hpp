// The consuming end of one PipeWire video stream, on a PipeWire thread loop:
// negotiates 32-bit RGB pictures in shared memory and hands each new one to
// the caller while the buffer is held. Includes no PipeWire header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tovek {

// One received picture, valid during the call that hands it out.
struct StreamPicture {
  const std::uint8_t* data = nullptr;  // the top-left pixel of `crop`
  std::int32_t stride = 0;
  // The size of the whole stream picture and the part of it that shows the
  // source (the producer's crop; all of it without one).
  std::int32_t streamWidth = 0, streamHeight = 0;
  std::int32_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  // Bytes in memory order R, G, B, x rather than B, G, R, x.
  bool rgbOrder = false;
};

class PipeWireStream {
 public:
  struct Handlers {
    // Each changed picture, on the PipeWire thread.
    std::function<void(const StreamPicture&)> picture;
    // Once, on the PipeWire thread, when the stream's source goes away (its
    // producer removed the node: `sourceGone` true) or PipeWire or the
    // stream fails (false).
    std::function<void(const std::string& why, bool sourceGone)> lost;
  };

  // Connects over `fd` (which it takes) to `node`, asking for at most
  // `maximumRate` pictures a second; raises std::runtime_error when it
  // cannot. Nothing is handed out before start.
  PipeWireStream(int fd, std::uint32_t node, int maximumRate, Handlers handlers);
  // Disconnects; no handler runs once it returns.
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovek
