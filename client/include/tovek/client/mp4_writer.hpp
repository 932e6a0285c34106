// An MP4 file of one H.264 track, written through libavformat as fragments of
// one packet each, flushed as they come: a file cut off at any moment holds
// every packet written before that moment and still plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace tovek::client {

class Mp4Writer {
 public:
  // Creates `path` with a track whose decoder configuration is `avcC` (the
  // "config" payload) at width × height. Throws std::runtime_error.
  Mp4Writer(const std::string& path, const std::vector<std::uint8_t>& avcC, int width, int height);
  // Finishes the file when finish() was not called; errors are dropped.
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // One packet at its own time in microseconds, bytes as the helper sent them.
  void write(std::int64_t ptsUs, std::int64_t durationUs, bool keyframe, const std::vector<std::uint8_t>& bytes);
  // Writes the index at the end and closes the file.
  void finish();
  // Bytes in the file so far.
  std::int64_t size() const;

 private:
  AVFormatContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool finished_ = false;
};

}  // namespace tovek::client
