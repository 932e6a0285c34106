// The look-behind buffer under arbitrary admissions and flushes, up to the
// first refusal (which ends a run): the packets it sends never overlap, last
// at least 1 µs and never pass the cut they were sent under.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "pipeline/lookbehind.hpp"

namespace {

// Reads `bytes` little-endian bytes from the input, zeros past its end.
std::int64_t take(const std::uint8_t*& data, const std::uint8_t* end, int bytes) {
  std::int64_t value = 0;
  for (int i = 0; i < bytes && data < end; ++i) value |= std::int64_t{*data++} << (8 * i);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t sentEnd = 0;
  std::int64_t cut = INT64_MAX;
  tovek::LookBehindBuffer buffer(
      [&](const tovek::PendingPacket& packet, std::int64_t durationUs) {
        if (durationUs < 1 || packet.ptsUs < sentEnd || packet.ptsUs + durationUs > cut) std::abort();
        sentEnd = packet.ptsUs + durationUs;
      },
      [](const std::string&) {});
  const std::uint8_t* end = data + size;
  std::int64_t pts = 0;
  while (data < end) {
    const std::uint8_t op = *data++;
    try {
      if (op % 5 == 0) {
        const std::int64_t at = take(data, end, 3) - (1 << 20);
        cut = std::max<std::int64_t>({at, 0, buffer.emittedEnd()});
        const std::int64_t made = buffer.flush(at, op & 0x80);
        if (made != cut) std::abort();
        cut = INT64_MAX;
        pts = std::max(pts, made);
      } else {
        pts += take(data, end, 2);
        buffer.admit({std::vector<std::uint8_t>(static_cast<std::size_t>(take(data, end, 1)) * 4096), pts,
                      (op & 1) != 0});
      }
    } catch (const tovek::CaptureError&) {
      return 0;  // a refusal ends the run in the program too
    }
  }
  return 0;
}
