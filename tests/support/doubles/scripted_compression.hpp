// A scripted compression service for tests: each call's failure, the
// decoder configuration and every output sample can be set by the test.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/compression.hpp"

namespace tovek {

// Bytes of a well-formed frame stamped `ptsUs`, `size` long.
std::vector<std::uint8_t> frameBytes(std::int64_t ptsUs, std::size_t size = 16);

class ScriptedCompression;

class ScriptedSession final : public CompressionSession {
 public:
  explicit ScriptedSession(CompressionOutput output) : output_(std::move(output)) {}

  const std::vector<std::uint8_t>& decoderConfiguration() const override { return configuration; }
  void encodeFrame(const PixelBuffer& image, std::int64_t ptsUs, bool forceKeyFrame,
                   PictureChange change) override;
  void completeFrames() override;
  std::optional<std::string> adjustEffort(int direction) override;
  void invalidate() override { invalidated = true; }

  // Calls the output callback now, as the encoder would.
  void deliver(const EncodedSample& sample) { output_(sample); }
  // A well-formed frame of `size` bytes.
  void deliver(std::int64_t ptsUs, bool keyframe, std::size_t size = 16);

  struct Submission {
    std::int64_t ptsUs;
    bool forceKeyFrame;
    const PixelBuffer* image;
    PictureChange change;
  };
  // A High-profile record unless the test sets another.
  std::vector<std::uint8_t> configuration = {0x01, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00, 0x00};
  std::vector<Submission> submissions;
  std::optional<std::int32_t> encodeFailure;
  std::optional<std::int32_t> completeFailure;
  bool invalidated = false;
  std::vector<int> effortSteps;  // every direction asked for
  int effortLevels = 3;          // steps possible below the start
  int effort = 0;                // 0 at the start, negative below
  // What completing a submitted frame delivers; by default a good sample.
  std::function<void(ScriptedSession&, const Submission&)> onComplete;

 private:
  CompressionOutput output_;
  std::size_t waiting_ = 0;
};

class ScriptedCompression final : public CompressionPlatform {
 public:
  std::unique_ptr<CompressionSession> createSession(const CompressionSettings& settings,
                                                    CompressionOutput output) override;

  std::optional<std::int32_t> createFailure;
  std::optional<CompressionSettings> settings;  // of the last session asked for
  ScriptedSession* session = nullptr;           // the last one made, owned by its caller
};

}  // namespace tovek
