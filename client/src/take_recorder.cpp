/*
 * Sorts a take's messages by kind and drives one Mp4Writer from them. The writer, the closed flag
 * and the queue of early sound packets are shared with the sound's thread under mutex_.
 */
#include "tovek/client/take_recorder.hpp"

namespace tovek::client {

void TakeRecorder::handle(const Frame& frame) {
  const std::string kind = frame.kind();
  // endUs_ doubles as the end marker: once set, a frame of whatever kind is refused.
  if (endUs_) throw ProtocolError("\"" + kind + "\" after \"end\"");
  if (kind == "config") {
    std::lock_guard lock(mutex_);
    if (writer_) throw ProtocolError("a second \"config\"");
    writer_ = std::make_unique<Mp4Writer>(path_, frame.payload, frame.header.at("width").get<int>(),
                                          frame.header.at("height").get<int>(), audio_);
    // Drained in arrival order under the same lock, so no newer sound packet can overtake the
    // waiting ones.
    for (const AudioPacket& packet : waitingAudio_) writer_->writeAudio(packet.pts, packet.duration, packet.bytes);
    waitingAudio_.clear();
  } else if (kind == "packet") {
    std::lock_guard lock(mutex_);
    if (!writer_) throw ProtocolError("\"packet\" before \"config\"");
    const auto pts = frame.header.at("ptsUs").get<std::int64_t>();
    const auto duration = frame.header.at("durationUs").get<std::int64_t>();
    writer_->write(pts, duration, frame.header.at("keyframe").get<bool>(), frame.payload);
    // A packet at 40000 µs lasting 20000 µs puts the end at 60000.
    videoEndUs_ = pts + duration;
  } else if (kind == "end") {
    endUs_ = frame.header.at("endUs").get<std::int64_t>();
    // close() takes mutex_, which is not recursive, so this branch must not hold it.
    close();
  }
}

void TakeRecorder::close() {
  std::lock_guard lock(mutex_);
  // Set even without a writer, so that later sound packets are dropped instead of queued.
  closed_ = true;
  if (writer_) writer_->finish();
}

void TakeRecorder::writeAudio(std::int64_t ptsSamples, std::int64_t durationSamples, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (closed_ || !audio_) return;
  if (!writer_) {
    waitingAudio_.push_back({ptsSamples, durationSamples, std::move(bytes)});
    return;
  }
  writer_->writeAudio(ptsSamples, durationSamples, bytes);
}

bool TakeRecorder::fileCreated() const {
  std::lock_guard lock(mutex_);
  return writer_ != nullptr;
}

std::int64_t TakeRecorder::fileBytes() const {
  std::lock_guard lock(mutex_);
  return writer_ ? writer_->size() : 0;
}

}  // namespace tovek::client
