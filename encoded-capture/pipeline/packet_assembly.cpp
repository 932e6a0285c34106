#include "pipeline/packet_assembly.hpp"

#include <cmath>
#include <cstdio>

#include "pipeline/capture_error.hpp"
#include "pipeline/lookbehind.hpp"

namespace tovek {

namespace {

const nlohmann::json::binary_t& decoderConfiguration(const FormatDescription& format) {
  const auto& atoms = format.extensionAtoms;
  if (!atoms.is_object()) throw CaptureError("Missing avcC");
  const auto entry = atoms.find(kAvcCAtom);
  if (entry == atoms.end() || !entry->is_binary() || entry->get_binary().size() <= 3) {
    throw CaptureError("Missing avcC");
  }
  return entry->get_binary();
}

void announceStream(Encoder& encoder, const FormatDescription& format) {
  const auto& record = decoderConfiguration(format);
  char codec[16];
  std::snprintf(codec, sizeof codec, "avc1.%02x%02x%02x", record[1], record[2], record[3]);
  encoder.emit({{"kind", "config"},
                {"version", 1},
                {"codec", codec},
                {"width", format.width},
                {"height", format.height},
                {"epochUs", *encoder.epoch},
                {"cursorPixels", "excluded"}},
               record);
  encoder.configured = true;
}

bool isKeyframe(const std::optional<nlohmann::json>& attachments) {
  if (!attachments || !attachments->is_array() || attachments->empty()) return true;
  const auto& first = attachments->front();
  if (!first.is_object()) return true;
  const auto notSync = first.find(kNotSyncKey);
  if (notSync == first.end() || !notSync->is_boolean()) return true;
  return !notSync->get<bool>();
}

}  // namespace

void encoded(Encoder& encoder, const EncodedSample& sample) {
  if (!sample.format || !sample.data || !encoder.epoch) {
    throw CaptureError("Missing encoded format");
  }
  if (!encoder.configured) announceStream(encoder, *sample.format);

  const double seconds = static_cast<double>(sample.presentationTime.value) /
                         static_cast<double>(sample.presentationTime.timescale);
  const std::int64_t ptsUs = std::llround(seconds * 1000000.0);
  const bool keyframe = isKeyframe(sample.attachments);

  const std::size_t length = sample.data->dataLength();
  if (length == 0 || length > kMaxPayloadBytes) throw CaptureError("Oversize AVC packet");
  std::vector<std::uint8_t> bytes(length);
  check(sample.data->copyDataBytes(0, length, bytes.data()));

  admit(encoder, {std::move(bytes), ptsUs, keyframe});
}

}  // namespace tovek
