/*
 * Plays the compression service: encodeFrame only records a submission, and completeFrames later
 * produces the output for those still waiting.
 */
#include "platform/doubles/scripted_compression.hpp"

namespace tovek {

// Each byte is the low eight bits of ptsUs plus its index: ptsUs 300 and size 3 give 44, 45, 46.
std::vector<std::uint8_t> frameBytes(std::int64_t ptsUs, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(ptsUs + static_cast<std::int64_t>(i));
  return bytes;
}

void ScriptedSession::deliver(std::int64_t ptsUs, bool keyframe, std::size_t size) {
  const std::vector<std::uint8_t> bytes = frameBytes(ptsUs, size);
  // The sample only views the local bytes, so a receiver must copy what it keeps.
  deliver(EncodedSample{bytes, ptsUs, keyframe});
}

void ScriptedSession::encodeFrame(const PixelBuffer& image, std::int64_t ptsUs, bool forceKeyFrame) {
  if (encodeFailure) throw CompressionError(*encodeFailure);
  submissions.push_back({ptsUs, forceKeyFrame, &image});
  ++waiting_;
}

void ScriptedSession::completeFrames() {
  if (completeFailure) throw CompressionError(*completeFailure);
  for (; waiting_ > 0; --waiting_) {
    // Counts back from the end, oldest first: with five submissions and two waiting, indexes 3 and
    // then 4.
    const Submission& submission = submissions[submissions.size() - waiting_];
    if (onComplete) {
      onComplete(*this, submission);
    } else {
      deliver(submission.ptsUs, submission.forceKeyFrame);
    }
  }
}

std::unique_ptr<CompressionSession> ScriptedCompression::createSession(const CompressionSettings& asked,
                                                                       CompressionOutput output) {
  settings = asked;
  // The settings are stored first, so they can be read even after a failure.
  if (createFailure) throw CompressionError(*createFailure);
  auto scripted = std::make_unique<ScriptedSession>(std::move(output));
  session = scripted.get();
  return scripted;
}

}  // namespace tovek
