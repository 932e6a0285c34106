// A scripted compression service for tests: each call's status, the session's
// absence and every output sample can be set by the test.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/compression.hpp"

namespace tovek {

// Frame bytes in memory; its copy status can be scripted.
class MemoryBlockBuffer final : public BlockBuffer {
 public:
  explicit MemoryBlockBuffer(std::vector<std::uint8_t> bytes, std::int32_t copyStatus = 0)
      : bytes_(std::move(bytes)), copyStatus_(copyStatus) {}
  std::size_t dataLength() const override { return bytes_.size(); }
  std::int32_t copyDataBytes(std::size_t offset, std::size_t length,
                             std::uint8_t* destination) const override;

 private:
  std::vector<std::uint8_t> bytes_;
  std::int32_t copyStatus_;
};

// A well-formed output: a High-profile avcC, `size` bytes of frame data, the
// given time in microseconds and a not-sync flag unless `keyframe`.
EncodedSample sampleFor(std::int64_t ptsUs, bool keyframe, std::size_t size = 16);

class ScriptedCompression;

class ScriptedSession final : public CompressionSession {
 public:
  ScriptedSession(ScriptedCompression& platform, CompressionOutput output)
      : platform_(platform), output_(std::move(output)) {}

  std::int32_t setProperty(CompressionProperty key, PropertyValue value) override;
  std::int32_t prepareToEncodeFrames() override { return prepareStatus; }
  std::int32_t encodeFrame(const PixelBuffer& image, std::int64_t ptsUs, bool forceKeyFrame) override;
  std::int32_t completeFrames() override;
  void invalidate() override { invalidated = true; }

  // Calls the output callback now, as the encoder would.
  void deliver(std::int32_t status, const EncodedSample* sample) { output_(status, sample); }

  struct Submission {
    std::int64_t ptsUs;
    bool forceKeyFrame;
    const PixelBuffer* image;
  };
  std::vector<Submission> submissions;
  std::int32_t prepareStatus = 0;
  std::int32_t encodeStatus = 0;
  std::int32_t completeStatus = 0;
  bool invalidated = false;
  // What completing a submitted frame delivers; by default a good sample.
  std::function<void(ScriptedSession&, const Submission&)> onComplete;

 private:
  ScriptedCompression& platform_;
  CompressionOutput output_;
  std::size_t waiting_ = 0;
};

class ScriptedCompression final : public CompressionPlatform {
 public:
  std::int32_t createSession(std::int32_t width, std::int32_t height, CompressionOutput output,
                             std::unique_ptr<CompressionSession>& session) override;

  std::int32_t createStatus = 0;
  bool yieldsSession = true;
  // The 0-based position of a property the session refuses, with its status.
  std::optional<std::size_t> refuseProperty;
  std::int32_t refusal = -12902;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Every property a session accepted, in order.
  std::vector<std::pair<CompressionProperty, PropertyValue>> properties;
  ScriptedSession* session = nullptr;  // the last one made, owned by its caller
};

}  // namespace tovek
