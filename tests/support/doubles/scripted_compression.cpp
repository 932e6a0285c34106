/*
 * Plays the compression service without encoding anything. encodeFrame only records a submission,
 * and completeFrames later turns the waiting ones into output callbacks.
 */
#include "support/doubles/scripted_compression.hpp"

namespace tovek {

// Each byte is the low eight bits of ptsUs plus its index: 250 gives 250 to 255, then 0, 1 and so
// on.
std::vector<std::uint8_t> frameBytes(std::int64_t ptsUs, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(ptsUs + static_cast<std::int64_t>(i));
  return bytes;
}

void ScriptedSession::deliver(std::int64_t ptsUs, bool keyframe, std::size_t size) {
  const std::vector<std::uint8_t> bytes = frameBytes(ptsUs, size);
  deliver(EncodedSample{bytes, ptsUs, keyframe});
}

void ScriptedSession::encodeFrame(const PixelBuffer& image, std::int64_t ptsUs, bool forceKeyFrame,
                                  PictureChange change) {
  // A refused frame is neither recorded nor left waiting.
  if (encodeFailure) throw CompressionError(*encodeFailure);
  submissions.push_back({ptsUs, forceKeyFrame, &image, change});
  ++waiting_;
}

void ScriptedSession::completeFrames() {
  if (completeFailure) throw CompressionError(*completeFailure);
  for (; waiting_ > 0; --waiting_) {
    // Oldest first: with five submissions and two waiting, this picks index 3, then 4.
    const Submission& submission = submissions[submissions.size() - waiting_];
    if (onComplete) {
      onComplete(*this, submission);
    } else {
      deliver(submission.ptsUs, submission.forceKeyFrame);
    }
  }
}

std::optional<std::string> ScriptedSession::adjustEffort(int direction) {
  effortSteps.push_back(direction);
  const int wanted = effort + (direction < 0 ? -1 : 1);
  // With three levels, effort runs from 0 to -3; a step to 1 or -4 is refused but stays in
  // effortSteps.
  if (wanted > 0 || wanted < -effortLevels) return std::nullopt;
  effort = wanted;
  return "level " + std::to_string(effort);
}

std::unique_ptr<CompressionSession> ScriptedCompression::createSession(const CompressionSettings& asked,
                                                                       CompressionOutput output) {
  // Stored before the failure check, so refused settings remain readable.
  settings = asked;
  if (createFailure) throw CompressionError(*createFailure);
  auto scripted = std::make_unique<ScriptedSession>(std::move(output));
  session = scripted.get();
  return scripted;
}

}  // namespace tovek
