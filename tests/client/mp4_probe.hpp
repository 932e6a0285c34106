// Reading an MP4 file back the way a user would: ffprobe's packets and
// duration, ffmpeg's decoder, and the file's top-level boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovek::testing {

// ffprobe's packet durations are its own estimates from the frame rate, so
// durations are read from the file's fragments instead (fragmentDurations).
struct ProbedPacket {
  std::int64_t ptsUs;
  bool keyframe;
  bool operator==(const ProbedPacket&) const = default;
};

struct Probe {
  bool readable = false;  // ffprobe exited with 0
  std::string errors;     // ffprobe's messages
  std::string timeBase;   // of the video stream, "1/1000000"
  double durationSeconds = -1;  // of the file
  std::vector<ProbedPacket> packets;
};

Probe probe(const std::string& path);

// What ffmpeg says while decoding every frame ("" for nothing), and the
// number of frames it decoded.
struct Decoded {
  std::string messages;
  std::int64_t frames = 0;
};
Decoded decodeAll(const std::string& path);

struct Box {
  std::string type;
  std::uint64_t offset, size;
};
// The file's top-level boxes; a box cut short is listed with its stated size.
std::vector<Box> topLevelBoxes(const std::string& bytes);

// The duration of every sample of every fragment, in the track's time
// scale, as its track run, fragment header or track defaults state it.
std::vector<std::int64_t> fragmentDurations(const std::string& bytes);

std::string readFile(const std::string& path);

}  // namespace tovek::testing
