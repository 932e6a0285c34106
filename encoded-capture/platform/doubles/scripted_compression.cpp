#include "platform/doubles/scripted_compression.hpp"

#include <cstring>

namespace tovek {

std::int32_t MemoryBlockBuffer::copyDataBytes(std::size_t offset, std::size_t length,
                                              std::uint8_t* destination) const {
  if (copyStatus_ != 0) return copyStatus_;
  std::memcpy(destination, bytes_.data() + offset, length);
  return 0;
}

EncodedSample sampleFor(std::int64_t ptsUs, bool keyframe, std::size_t size) {
  auto format = std::make_shared<FormatDescription>();
  format->extensionAtoms = {
      {kAvcCAtom, nlohmann::json::binary({0x01, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00, 0x00})}};
  format->width = 64;
  format->height = 48;
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(ptsUs + static_cast<std::int64_t>(i));
  EncodedSample sample;
  sample.format = std::move(format);
  sample.data = std::make_shared<MemoryBlockBuffer>(std::move(bytes));
  sample.presentationTime = {ptsUs, 1000000};
  sample.attachments = nlohmann::json::array({{{kNotSyncKey, !keyframe}}});
  return sample;
}

std::int32_t ScriptedSession::setProperty(CompressionProperty key, PropertyValue value) {
  if (platform_.refuseProperty == platform_.properties.size()) return platform_.refusal;
  platform_.properties.emplace_back(key, value);
  return 0;
}

std::int32_t ScriptedSession::encodeFrame(const PixelBuffer& image, std::int64_t ptsUs,
                                          bool forceKeyFrame) {
  if (encodeStatus != 0) return encodeStatus;
  submissions.push_back({ptsUs, forceKeyFrame, &image});
  ++waiting_;
  return 0;
}

std::int32_t ScriptedSession::completeFrames() {
  if (completeStatus != 0) return completeStatus;
  for (; waiting_ > 0; --waiting_) {
    const Submission& submission = submissions[submissions.size() - waiting_];
    if (onComplete) {
      onComplete(*this, submission);
    } else {
      const EncodedSample sample = sampleFor(submission.ptsUs, submission.forceKeyFrame);
      deliver(0, &sample);
    }
  }
  return 0;
}

std::int32_t ScriptedCompression::createSession(std::int32_t w, std::int32_t h,
                                                CompressionOutput output,
                                                std::unique_ptr<CompressionSession>& made) {
  width = w;
  height = h;
  if (createStatus != 0) return createStatus;
  if (!yieldsSession) return 0;
  auto scripted = std::make_unique<ScriptedSession>(*this, std::move(output));
  session = scripted.get();
  made = std::move(scripted);
  return 0;
}

}  // namespace tovek
