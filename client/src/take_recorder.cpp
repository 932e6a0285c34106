/*
 * Turns a sequence of frames into an MP4 file: a config frame creates the writer, packet frames go
 * through it, and an end frame stores the end time and finishes the file. A second config, a
 * packet before config or anything after end raises ProtocolError.
 */
#include "tovek/client/take_recorder.hpp"

namespace tovek::client {

void TakeRecorder::handle(const Frame& frame) {
  const std::string kind = frame.kind();
  if (endUs_) throw ProtocolError("\"" + kind + "\" after \"end\"");
  if (kind == "config") {
    if (writer_) throw ProtocolError("a second \"config\"");
    writer_ = std::make_unique<Mp4Writer>(path_, frame.payload, frame.header.at("width").get<int>(),
                                          frame.header.at("height").get<int>());
  } else if (kind == "packet") {
    if (!writer_) throw ProtocolError("\"packet\" before \"config\"");
    const auto pts = frame.header.at("ptsUs").get<std::int64_t>();
    const auto duration = frame.header.at("durationUs").get<std::int64_t>();
    writer_->write(pts, duration, frame.header.at("keyframe").get<bool>(), frame.payload);
    // Set after the write, so a packet that throws leaves it unchanged; pts 1000 with duration 500
    // gives 1500.
    videoEndUs_ = pts + duration;
  } else if (kind == "end") {
    endUs_ = frame.header.at("endUs").get<std::int64_t>();
    close();
  }
}

void TakeRecorder::close() {
  // An end frame that arrives before any config has no writer to finish.
  if (writer_) writer_->finish();
}

}  // namespace tovek::client
