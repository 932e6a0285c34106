// One libx264 compression session: opened at creation, then one BGRA picture
// (or its I420 planes, when the capture made them) encoded per encodeFrame.
#pragma once

#include <memory>

#include "platform/compression.hpp"
#include "platform/h264/frame_numbering.hpp"
#include "platform/i420_conversion.hpp"
#include "platform/picture/unchanged_macroblocks.hpp"
#include "platform/x264/h264_encoder.hpp"

namespace tovek {

class X264Session final : public CompressionSession {
 public:
  // Sizes positive and even. Raises CompressionError when x264 cannot be
  // opened so.
  X264Session(const CompressionSettings& settings, CompressionOutput output);

  const std::vector<std::uint8_t>& decoderConfiguration() const override;
  // Delivers the frame as soon as x264 returns it (with zerolatency, at once).
  // An unchanged picture goes out as a picture of skipped macroblocks unless
  // a keyframe is due; of a changed one, x264 skips the unchanged macroblocks.
  void encodeFrame(const PixelBuffer& image, std::int64_t ptsUs, bool forceKeyFrame,
                   PictureChange change) override;
  void completeFrames() override;
  std::optional<std::string> adjustEffort(int direction) override;
  void invalidate() override;

 private:
  H264Encoder& encoder();
  void deliver(const EncodedFrame& frame);

  CompressionOutput output_;
  I420Picture picture_;
  std::unique_ptr<H264Encoder> encoder_;
  std::vector<std::uint8_t> decoderConfiguration_;
  UnchangedMacroblocks unchanged_;
  std::optional<FrameNumbering> numbering_;  // when skipped pictures can be written
  std::int64_t keyframeInterval_;
  std::int64_t sinceKeyframe_;  // frames sent since the last keyframe
  int sinceEncoded_ = 0;        // pictures of skipped macroblocks since x264's last
};

}  // namespace tovek
