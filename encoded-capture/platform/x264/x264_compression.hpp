// The H.264 compression service on libx264: sessions that take BGRA
// pictures, convert them to I420 with libyuv and deliver each encoded frame
// through the output callback before encodeFrame or completeFrames returns.
#pragma once

#include "platform/compression.hpp"

namespace tovek {

class X264Compression final : public CompressionPlatform {
 public:
  // Sizes must be positive and even (4:2:0 chroma).
  std::unique_ptr<CompressionSession> createSession(const CompressionSettings& settings,
                                                    CompressionOutput output) override;
};

}  // namespace tovek
