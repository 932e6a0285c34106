#include "platform/x264/x264_session.hpp"

#include <algorithm>
#include <climits>

namespace tovek {

namespace {

// x264 holds rates and intervals in an int of kbit/s or frames.
constexpr std::int64_t kMaxBitRate = std::int64_t{INT_MAX} * 1000;
constexpr std::int64_t kMaxFrameRate = 1000;
constexpr std::int64_t kMaxInterval = INT_MAX;

// The span viewed by the callback; x264 keeps the bytes until the next call.
class FrameBytes final : public BlockBuffer {
 public:
  explicit FrameBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t dataLength() const override { return bytes_.size(); }
  std::int32_t copyDataBytes(std::size_t offset, std::size_t length,
                             std::uint8_t* destination) const override {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return kX264CopyOutOfRange;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), length, destination);
    return 0;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

bool setInteger(const PropertyValue& value, std::int64_t low, std::int64_t high,
                std::int64_t& field) {
  const auto* number = std::get_if<std::int64_t>(&value);
  if (number == nullptr || *number < low || *number > high) return false;
  field = *number;
  return true;
}

bool setBoolean(const PropertyValue& value, bool& field) {
  const auto* flag = std::get_if<bool>(&value);
  if (flag == nullptr) return false;
  field = *flag;
  return true;
}

}  // namespace

X264Session::X264Session(std::int32_t width, std::int32_t height, CompressionOutput output)
    : output_(std::move(output)), picture_(width, height) {
  settings_.width = width;
  settings_.height = height;
}

std::int32_t X264Session::setProperty(CompressionProperty key, PropertyValue value) {
  if (encoder_ || invalidated_) return kX264PropertyAfterPrepare;
  bool accepted = false;
  switch (key) {
    case CompressionProperty::RealTime:
      accepted = setBoolean(value, settings_.realTime);
      break;
    case CompressionProperty::AllowFrameReordering:
      accepted = setBoolean(value, settings_.allowFrameReordering);
      break;
    case CompressionProperty::AverageBitRate:
      accepted = setInteger(value, 1000, kMaxBitRate, settings_.averageBitRate);
      break;
    case CompressionProperty::ExpectedFrameRate:
      accepted = setInteger(value, 1, kMaxFrameRate, settings_.expectedFrameRate);
      break;
    case CompressionProperty::MaxKeyFrameInterval:
      accepted = setInteger(value, 1, kMaxInterval, settings_.maxKeyFrameInterval);
      break;
  }
  return accepted ? 0 : kX264InvalidProperty;
}

std::int32_t X264Session::prepareToEncodeFrames() {
  if (invalidated_) return kX264NotPrepared;
  if (encoder_) return 0;
  if (const std::int32_t status = H264Encoder::open(settings_, encoder_); status != 0) return status;
  auto format = std::make_shared<FormatDescription>();
  format->extensionAtoms = {{kAvcCAtom, nlohmann::json::binary(encoder_->decoderConfiguration())}};
  format->width = settings_.width;
  format->height = settings_.height;
  format_ = std::move(format);
  return 0;
}

std::int32_t X264Session::encodeFrame(const PixelBuffer& image, std::int64_t ptsUs,
                                      bool forceKeyFrame) {
  if (!encoder_ || invalidated_) return kX264NotPrepared;
  if (image.width != picture_.width || image.height != picture_.height ||
      image.bgra.size() != static_cast<std::size_t>(image.stride()) * static_cast<std::size_t>(image.height)) {
    return kX264PictureSizeMismatch;
  }
  const I420Picture* planes = image.i420.get();
  if (planes == nullptr || planes->width != image.width || planes->height != image.height) {
    if (convertToI420(image, picture_) != 0) return kX264ConversionFailed;
    planes = &picture_;
  }
  std::optional<EncodedFrame> frame;
  if (const std::int32_t status = encoder_->encode(*planes, ptsUs, forceKeyFrame, frame); status != 0) {
    return status;
  }
  if (frame) deliver(*frame);
  return 0;
}

std::int32_t X264Session::completeFrames() {
  if (!encoder_ || invalidated_) return kX264NotPrepared;
  while (encoder_->holdsFrames()) {
    std::optional<EncodedFrame> frame;
    if (const std::int32_t status = encoder_->drain(frame); status != 0) return status;
    if (frame) deliver(*frame);
  }
  return 0;
}

void X264Session::invalidate() {
  invalidated_ = true;
  encoder_.reset();
}

void X264Session::deliver(const EncodedFrame& frame) {
  EncodedSample sample;
  sample.format = format_;
  sample.data = std::make_shared<FrameBytes>(frame.bytes);
  sample.presentationTime = {frame.ptsUs, 1000000};
  sample.attachments = nlohmann::json::array({{{kNotSyncKey, !frame.keyframe}}});
  output_(0, &sample);
}

}  // namespace tovek
