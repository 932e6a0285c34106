// A take's messages into an MP4 file: "config" opens the file, each "packet"
// lands at its own time, "end" finishes it; "ready" and "geometry" are noted
// and not stored. A sound track, when given, takes its packets from another
// thread; those before "config" wait for the file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tovek/client/frame.hpp"
#include "tovek/client/mp4_writer.hpp"

namespace tovek::client {

class TakeRecorder {
 public:
  // Nothing is created before "config" arrives.
  explicit TakeRecorder(std::string path, std::optional<AudioTrack> audio = std::nullopt)
      : path_(std::move(path)), audio_(std::move(audio)) {}

  // Throws ProtocolError for a message out of order, std::runtime_error when
  // the file cannot be written.
  void handle(const Frame& frame);
  // Finishes the file, whether or not "end" came (a cancelled take, a helper
  // that died): it then ends with the last packet received.
  void close();
  // One sound packet, from any thread; dropped once the file is finished.
  void writeAudio(std::int64_t ptsSamples, std::int64_t durationSamples, std::vector<std::uint8_t> bytes);

  bool fileCreated() const;
  // Where the video received so far ends, in stream time.
  std::int64_t videoEndUs() const { return videoEndUs_; }
  // "endUs" of "end", when it came.
  std::optional<std::int64_t> endUs() const { return endUs_; }
  std::int64_t fileBytes() const;

 private:
  struct AudioPacket {
    std::int64_t pts, duration;
    std::vector<std::uint8_t> bytes;
  };

  std::string path_;
  std::optional<AudioTrack> audio_;
  mutable std::mutex mutex_;  // the writer, between the video's and the sound's threads
  std::unique_ptr<Mp4Writer> writer_;
  bool closed_ = false;
  std::vector<AudioPacket> waitingAudio_;
  std::int64_t videoEndUs_ = 0;
  std::optional<std::int64_t> endUs_;
};

}  // namespace tovek::client
