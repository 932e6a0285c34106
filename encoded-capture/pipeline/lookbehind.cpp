#include "pipeline/lookbehind.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "pipeline/capture_error.hpp"

namespace tovek {

namespace {

void sendPacket(const Encoder& encoder, const PendingPacket& packet, std::int64_t durationUs) {
  encoder.emit({{"kind", "packet"},
                {"ptsUs", packet.ptsUs},
                {"durationUs", durationUs},
                {"keyframe", packet.keyframe}},
               packet.bytes);
}

}  // namespace

void admit(Encoder& encoder, PendingPacket packet) {
  auto& pending = encoder.pending;
  if (!pending.empty() && pending.back().ptsUs >= packet.ptsUs) {
    throw CaptureError("Nonmonotonic encoder PTS");
  }
  const std::int64_t newest = packet.ptsUs;
  pending.push_back(std::move(packet));
  while (pending.size() >= 2) {
    if (newest - pending.front().ptsUs < kLookBehindUs) {
      if (pending.size() > kMaxPendingEntries) {
        throw CaptureError("Command lookbehind buffer exceeded");
      }
      break;
    }
    PendingPacket first = std::move(pending.front());
    pending.pop_front();
    encoder.emittedEnd = pending.front().ptsUs;
    sendPacket(encoder, first, encoder.emittedEnd - first.ptsUs);
  }
  const std::size_t held = std::accumulate(
      pending.begin(), pending.end(), std::size_t{0},
      [](std::size_t sum, const PendingPacket& entry) { return sum + entry.bytes.size(); });
  if (held > kMaxPendingBytes) throw CaptureError("Command lookbehind buffer exceeded");
}

std::int64_t flush(Encoder& encoder, std::int64_t at, bool quiet) {
  if (!encoder.epoch) throw CaptureError("Not begun");
  const std::int64_t rel = at - *encoder.epoch - encoder.removedUs;
  const std::int64_t cut0 = std::max<std::int64_t>(rel, 0);
  const std::int64_t cut = std::max(cut0, encoder.emittedEnd);
  if (encoder.emittedEnd > cut0 && !quiet) {
    encoder.process.errorLine("late command clamped by " + std::to_string(cut - cut0) +
                              " us to preserve emitted video");
  }
  const auto kept = std::find_if(encoder.pending.begin(), encoder.pending.end(),
                                 [cut](const PendingPacket& entry) { return entry.ptsUs >= cut; });
  for (auto entry = encoder.pending.begin(); entry != kept; ++entry) {
    const auto next = std::next(entry);
    sendPacket(encoder, *entry, (next == kept ? cut : next->ptsUs) - entry->ptsUs);
  }
  if (kept != encoder.pending.begin()) encoder.emittedEnd = cut;
  encoder.pending.clear();
  return cut;
}

}  // namespace tovek
