// The H.264 compression service as the pipeline sees it: a session opened for
// one picture size and rate, real time and without frame reordering, whose
// encoded frames arrive through the callback given at creation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "platform/pixel_buffer.hpp"

namespace tovek {

struct CompressionSettings {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t bitRateCeiling = 0;       // bits per second the stream stays under, not a target
  std::int64_t expectedFrameRate = 0;    // frames per second
  std::int64_t maxKeyFrameInterval = 0;  // frames
};

// A failure of the compression service. Its status number names the failure
// in the fatal report ("Native status …").
struct CompressionError : CaptureError {
  explicit CompressionError(std::int32_t failure)
      : CaptureError("Native status " + std::to_string(failure)), status(failure) {}
  std::int32_t status;
};

// One encoded frame: an access unit of 4-byte length-prefixed NAL units,
// valid while the callback runs.
struct EncodedSample {
  std::span<const std::uint8_t> bytes;
  std::int64_t ptsUs = 0;
  bool keyframe = false;
};

// Whether a picture differs from the one submitted before it. An unchanged
// picture may be sent as a few bytes that repeat the previous frame.
enum class PictureChange { changed, unchanged };

// Called once per encoded frame, only while encodeFrame or completeFrames runs.
using CompressionOutput = std::function<void(const EncodedSample& sample)>;

class CompressionSession {
 public:
  virtual ~CompressionSession() = default;
  // The AVC decoder configuration record (avcC) with the stream's SPS and PPS.
  virtual const std::vector<std::uint8_t>& decoderConfiguration() const = 0;
  // Submits one picture stamped `ptsUs`; raises CompressionError.
  virtual void encodeFrame(const PixelBuffer& image, std::int64_t ptsUs, bool forceKeyFrame,
                           PictureChange change) = 0;
  // Asks the encoder to analyse less (direction < 0) or more per picture;
  // the new setting's name, or empty when it is already at that end.
  virtual std::optional<std::string> adjustEffort(int direction) = 0;
  // Returns once the callback has run for every submitted frame; raises
  // CompressionError.
  virtual void completeFrames() = 0;
  // After this the callback is never called again.
  virtual void invalidate() = 0;
};

class CompressionPlatform {
 public:
  virtual ~CompressionPlatform() = default;
  // An open session, ready to encode; raises CompressionError.
  virtual std::unique_ptr<CompressionSession> createSession(const CompressionSettings& settings,
                                                            CompressionOutput output) = 0;
};

}  // namespace tovek
