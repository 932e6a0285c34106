// Transport frames as the capture helper writes them on its standard output:
// two 4-byte big-endian lengths, a compact JSON header, a binary payload.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovek::client {

inline constexpr std::size_t kMaxHeaderBytes = 16384;
inline constexpr std::size_t kMaxPayloadBytes = 8388608;

struct Frame {
  nlohmann::json header;
  std::vector<std::uint8_t> payload;

  // The header's "kind": "ready", "config", "packet", "geometry" or "end".
  std::string kind() const;
};

// The stream broke the frame layout: a frame cut short, a length past the
// limits, a header that is not a JSON object with a "kind".
struct ProtocolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Nothing arrived before the deadline.
struct Timeout : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

class FrameReader {
 public:
  // Reads from `fd`, which stays owned by the caller.
  explicit FrameReader(int fd) : fd_(fd) {}

  // The next frame, or nothing when the stream ends between frames. Throws
  // ProtocolError for a broken stream and Timeout when `deadline` passes
  // first (the partly read frame is then lost).
  std::optional<Frame> next(Deadline deadline = std::nullopt);

 private:
  // False when the stream ended before the first byte.
  bool readExactly(std::uint8_t* into, std::size_t count, Deadline deadline);

  int fd_;
};

}  // namespace tovek::client
