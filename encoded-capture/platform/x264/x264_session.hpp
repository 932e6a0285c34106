// One libx264 compression session: properties gathered until prepare opens
// the encoder, then one BGRA picture converted and encoded per encodeFrame.
#pragma once

#include <memory>

#include "platform/compression.hpp"
#include "platform/x264/h264_encoder.hpp"
#include "platform/i420_conversion.hpp"

namespace tovek {

class X264Session final : public CompressionSession {
 public:
  X264Session(std::int32_t width, std::int32_t height, CompressionOutput output);

  std::int32_t setProperty(CompressionProperty key, PropertyValue value) override;
  std::int32_t prepareToEncodeFrames() override;
  // Delivers the frame as soon as x264 returns it (with zerolatency, at once).
  std::int32_t encodeFrame(const PixelBuffer& image, std::int64_t ptsUs,
                           bool forceKeyFrame) override;
  std::int32_t completeFrames() override;
  void invalidate() override;

 private:
  void deliver(const EncodedFrame& frame);

  H264Settings settings_;
  CompressionOutput output_;
  I420Picture picture_;
  std::unique_ptr<H264Encoder> encoder_;
  std::shared_ptr<const FormatDescription> format_;
  bool invalidated_ = false;
};

}  // namespace tovek
