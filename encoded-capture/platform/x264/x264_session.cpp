/*
 * Sends each picture out by one of two paths: a ready-made skip picture for an unchanged screen,
 * or an x264 encode whose result goes through deliver. x264 does not see the first kind, so the
 * keyframe count and the frame numbering span both paths here, and x264 is told how many intervals
 * passed since its last picture. The encoder lives from construction to invalidate; encodeFrame,
 * completeFrames and adjustEffort throw after that.
 */
#include "platform/x264/x264_session.hpp"

#include <climits>

#include "platform/h264/skip_picture.hpp"
#include "platform/x264/x264_status.hpp"

namespace tovek {

namespace {

// x264 holds rates and intervals in an int of kbit/s or frames.
constexpr std::int64_t kMaxBitRate = std::int64_t{INT_MAX} * 1000;
constexpr std::int64_t kMaxFrameRate = 1000;
constexpr std::int64_t kMaxInterval = INT_MAX;

// Throws before x264 is opened. The lowest rate, 1000 bit/s, is one whole kbit/s.
H264Settings h264Settings(const CompressionSettings& settings) {
  const auto within = [](std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
  };
  if (!within(settings.bitRateCeiling, 1000, kMaxBitRate) ||
      !within(settings.expectedFrameRate, 1, kMaxFrameRate) ||
      !within(settings.maxKeyFrameInterval, 1, kMaxInterval)) {
    throw CompressionError(kX264InvalidProperty);
  }
  H264Settings h264{settings};
  h264.realTime = true;
  h264.allowFrameReordering = false;
  h264.quietQuantisers = true;
  return h264;
}

}  // namespace

// sinceKeyframe_ starts at the full interval, so the first frame is a keyframe and cannot take the
// skip path. Without stream parameters numbering_ stays empty and unchanged pictures are encoded
// too.
X264Session::X264Session(const CompressionSettings& settings, CompressionOutput output)
    : output_(std::move(output)),
      picture_(settings.width, settings.height),
      unchanged_(settings.width, settings.height),
      keyframeInterval_(settings.maxKeyFrameInterval),
      sinceKeyframe_(settings.maxKeyFrameInterval) {
  encoder_ = H264Encoder::open(h264Settings(settings));
  decoderConfiguration_ = encoder_->decoderConfiguration();
  if (encoder_->streamParameters()) numbering_.emplace(*encoder_->streamParameters());
}

const std::vector<std::uint8_t>& X264Session::decoderConfiguration() const { return decoderConfiguration_; }

H264Encoder& X264Session::encoder() {
  if (!encoder_) throw CompressionError(kX264NotPrepared);
  return *encoder_;
}

void X264Session::deliver(const EncodedFrame& frame) {
  // With an interval of 30, a keyframe sets 0 and 29 later frames bring it to 29; encodeFrame then
  // finds 29 + 1 >= 30 and asks for the next keyframe.
  sinceKeyframe_ = frame.keyframe ? 0 : sinceKeyframe_ + 1;
  std::span<const std::uint8_t> bytes = frame.bytes;
  if (numbering_) {
    const auto renumbered = numbering_->renumber(frame.bytes);
    if (!renumbered) throw CompressionError(kX264EncodeFailed);
    bytes = *renumbered;
  }
  output_({bytes, frame.ptsUs, frame.keyframe});
}

void X264Session::encodeFrame(const PixelBuffer& image, std::int64_t ptsUs, bool forceKeyFrame,
                              PictureChange change) {
  H264Encoder& open = encoder();
  if (image.width != picture_.width || image.height != picture_.height ||
      image.bgra.size() != static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height)) {
    throw CompressionError(kX264PictureSizeMismatch);
  }
  // x264 counts only the pictures it sees, so the keyframe interval is kept
  // here, over every frame sent.
  const bool keyframe = forceKeyFrame || sinceKeyframe_ + 1 >= keyframeInterval_;
  if (change == PictureChange::unchanged && !keyframe && numbering_ && !open.refines()) {
    // A still screen costs a few bytes a frame instead of an encode: x264 at
    // its fastest still takes milliseconds to find nothing changed. x264's
    // rate control never sees these frames, so it spends no bits on them
    // either.
    const std::vector<std::uint8_t> unit = skipPicture(*open.streamParameters(), numbering_->insert());
    ++sinceKeyframe_;
    ++sinceEncoded_;
    output_({unit, ptsUs, false});
    return;
  }
  const I420Picture* planes = image.i420.get();
  if (planes == nullptr || planes->width != image.width || planes->height != image.height) {
    if (convertToI420(image, picture_) != 0) throw CompressionError(kX264ConversionFailed);
    planes = &picture_;
  }
  // Braced initialisers are evaluated in order, so compare() has taken in this picture before
  // shift() is read. After two skip pictures sinceEncoded_ is 2 and intervals is 3.
  const auto frame = open.encode(*planes, {.ptsUs = ptsUs,
                                           .keyframe = keyframe,
                                           .unchanged = unchanged_.compare(*planes),
                                           .intervals = sinceEncoded_ + 1,
                                           .shift = unchanged_.shift()});
  sinceEncoded_ = 0;
  if (frame) deliver(*frame);
}

void X264Session::completeFrames() {
  H264Encoder& open = encoder();
  // A drain may yield nothing while frames are still held, so holdsFrames ends the loop, not an
  // empty result.
  while (open.holdsFrames()) {
    if (const auto frame = open.drain()) deliver(*frame);
  }
}

std::optional<std::string> X264Session::adjustEffort(int direction) {
  return encoder().adjustEffort(direction);
}

// Does not drain: frames x264 still holds are lost unless completeFrames ran first.
void X264Session::invalidate() { encoder_.reset(); }

}  // namespace tovek
