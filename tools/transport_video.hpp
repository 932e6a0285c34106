// Reading the capture program's standard output back: its transport frames,
// and the H.264 elementary stream they carry (for ffmpeg and players).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovek {

struct TransportFrame {
  nlohmann::json header;
  std::vector<std::uint8_t> payload;
};

struct TransportStream {
  std::vector<TransportFrame> frames;
  bool torn = false;  // the bytes end inside a frame
};

TransportStream parseTransport(const std::string& bytes);

// Parameter sets from the "config" record, then every packet's
// length-prefixed units, each behind a start code. Whatever does not follow
// the stream's rules (lengths past the end, parameter sets inside packets,
// a length size other than 4) is described in `problems`.
std::string annexB(const std::vector<TransportFrame>& frames, std::vector<std::string>& problems);

}  // namespace tovek
