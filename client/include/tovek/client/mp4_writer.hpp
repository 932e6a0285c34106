// An MP4 file of one H.264 track and, when asked for, an AAC sound track,
// written through libavformat as fragments of one video packet each (with
// the sound packets written since), flushed as they come: a file cut off at
// any moment holds every video packet written before that moment and still
// plays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace tovek::client {

// An AAC-LC sound track, timed in samples.
struct AudioTrack {
  int sampleRate = 48000;
  int channels = 2;
  std::int64_t bitrate = 0;
  int frameSize = 1024;
  std::vector<std::uint8_t> config;  // the AudioSpecificConfig
};

class Mp4Writer {
 public:
  // Creates `path` with a track whose decoder configuration is `avcC` (the
  // "config" payload) at width × height, and the sound track `audio` when
  // given. Throws std::runtime_error.
  Mp4Writer(const std::string& path, const std::vector<std::uint8_t>& avcC, int width, int height,
            const std::optional<AudioTrack>& audio = std::nullopt);
  // Finishes the file when finish() was not called; errors are dropped.
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // One packet at its own time in microseconds, bytes as the helper sent them.
  void write(std::int64_t ptsUs, std::int64_t durationUs, bool keyframe, const std::vector<std::uint8_t>& bytes);
  // One sound packet at its own time in samples; it reaches the file with the
  // next video packet or at finish().
  void writeAudio(std::int64_t ptsSamples, std::int64_t durationSamples, const std::vector<std::uint8_t>& bytes);
  // Writes the index at the end and closes the file.
  void finish();
  // Bytes in the file so far.
  std::int64_t size() const;

 private:
  AVFormatContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool hasAudio_ = false;
  bool finished_ = false;
};

}  // namespace tovek::client
