// A take's messages into an MP4 file: "config" opens the file, each "packet"
// lands at its own time, "end" finishes it; "ready" and "geometry" are noted
// and not stored.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tovek/client/frame.hpp"
#include "tovek/client/mp4_writer.hpp"

namespace tovek::client {

class TakeRecorder {
 public:
  // Nothing is created before "config" arrives.
  explicit TakeRecorder(std::string path) : path_(std::move(path)) {}

  // Throws ProtocolError for a message out of order, std::runtime_error when
  // the file cannot be written.
  void handle(const Frame& frame);
  // Finishes the file, whether or not "end" came (a cancelled take, a helper
  // that died): it then ends with the last packet received.
  void close();

  bool fileCreated() const { return writer_ != nullptr; }
  // Where the video received so far ends, in stream time.
  std::int64_t videoEndUs() const { return videoEndUs_; }
  // "endUs" of "end", when it came.
  std::optional<std::int64_t> endUs() const { return endUs_; }
  std::int64_t fileBytes() const { return writer_ ? writer_->size() : 0; }

 private:
  std::string path_;
  std::unique_ptr<Mp4Writer> writer_;
  std::int64_t videoEndUs_ = 0;
  std::optional<std::int64_t> endUs_;
};

}  // namespace tovek::client
