// The H.264 compression service as the pipeline sees it. Every call answers
// with a status code (0 for success) that the caller passes to `check`; the
// output arrives through the callback given at creation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/pixel_buffer.hpp"

namespace tovek {

enum class CompressionProperty {
  RealTime,
  AllowFrameReordering,
  AverageBitRate,
  ExpectedFrameRate,
  MaxKeyFrameInterval,
};
using PropertyValue = std::variant<bool, std::int64_t>;

// Keys of the encoder output's dynamic records.
inline constexpr const char* kAvcCAtom = "avcC";      // in FormatDescription::extensionAtoms
inline constexpr const char* kNotSyncKey = "NotSync";  // in a sample attachment dictionary

// An encoded frame's bytes, held by the encoder until the callback returns.
class BlockBuffer {
 public:
  virtual ~BlockBuffer() = default;
  virtual std::size_t dataLength() const = 0;
  // Copies `length` bytes from `offset` into `destination`; a status code.
  virtual std::int32_t copyDataBytes(std::size_t offset, std::size_t length,
                                     std::uint8_t* destination) const = 0;
};

struct FormatDescription {
  // The sample-description extension atoms: an object whose "avcC" entry is a
  // binary value holding the AVC decoder configuration record. Anything else
  // (null, another type) is a malformed description the pipeline must refuse.
  nlohmann::json extensionAtoms;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A point in media time: value / timescale seconds.
struct MediaTime {
  std::int64_t value = 0;
  std::int32_t timescale = 1;
};

struct EncodedSample {
  std::shared_ptr<const FormatDescription> format;  // null when absent
  std::shared_ptr<const BlockBuffer> data;          // null when absent
  MediaTime presentationTime;
  // The sample attachments: an array of dictionaries, absent when none exists.
  std::optional<nlohmann::json> attachments;
};

// Called once per output, only while encodeFrame or completeFrames runs.
// `sample` is null when the encoder reports an output without a frame.
using CompressionOutput = std::function<void(std::int32_t status, const EncodedSample* sample)>;

class CompressionSession {
 public:
  virtual ~CompressionSession() = default;
  virtual std::int32_t setProperty(CompressionProperty key, PropertyValue value) = 0;
  virtual std::int32_t prepareToEncodeFrames() = 0;
  // Submits one picture stamped `ptsUs` (time scale 1,000,000).
  virtual std::int32_t encodeFrame(const PixelBuffer& image, std::int64_t ptsUs,
                                   bool forceKeyFrame) = 0;
  // Returns once the callback has run for every submitted frame.
  virtual std::int32_t completeFrames() = 0;
  // After this the callback is never called again.
  virtual void invalidate() = 0;
};

class CompressionPlatform {
 public:
  virtual ~CompressionPlatform() = default;
  // Creates a session for width × height pictures; `session` may stay null
  // even on status 0, which the caller must refuse.
  virtual std::int32_t createSession(std::int32_t width, std::int32_t height,
                                     CompressionOutput output,
                                     std::unique_ptr<CompressionSession>& session) = 0;
};

}  // namespace tovek
