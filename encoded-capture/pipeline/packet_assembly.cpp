/*
 * Announces the stream once, then hands each encoded frame to the look-behind buffer. The
 * announcement needs an open session and a timeline that has begun, because epochUs raises
 * otherwise.
 */
#include "pipeline/packet_assembly.hpp"

#include <cstdio>

#include "base/errors.hpp"

namespace tovek {

namespace {

void announceStream(Encoder& encoder) {
  const std::vector<std::uint8_t>& record = encoder.session->decoderConfiguration();
  // The codec string takes the profile, its compatibility and the level.
  if (record.size() <= 3) throw CaptureError("Missing avcC");
  char codec[16];
  // Bytes 64 00 1f in hexadecimal give avc1.64001f; byte 0 is the record's version and is skipped.
  std::snprintf(codec, sizeof codec, "avc1.%02x%02x%02x", record[1], record[2], record[3]);
  encoder.emit({{"kind", "config"},
                {"version", 1},
                {"codec", codec},
                {"width", encoder.settings.output.width},
                {"height", encoder.settings.output.height},
                {"epochUs", encoder.timeline.epochUs()},
                {"cursorPixels", "excluded"}},
               record);
  // Set only after emit returns, so a failed announcement does not count as sent.
  encoder.configured = true;
}

}  // namespace

void encoded(Encoder& encoder, const EncodedSample& sample) {
  if (!encoder.configured) announceStream(encoder);
  if (sample.bytes.empty() || sample.bytes.size() > kMaxPayloadBytes) {
    throw CaptureError("Oversize AVC packet");
  }
  // The bytes are copied because the sample's span is valid only during the callback, while the
  // packet waits longer.
  encoder.lookBehind.admit({{sample.bytes.begin(), sample.bytes.end()}, sample.ptsUs, sample.keyframe});
}

}  // namespace tovek
