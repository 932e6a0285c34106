/*
 * Holds encoded packets in stamp order and sends each one once its duration is known. admit
 * releases packets from the front as newer ones arrive; flush ends the wait at a cut and empties
 * the buffer. Both advance emittedEnd_, the point before which no later cut may fall.
 */
#include "pipeline/lookbehind.hpp"

#include <algorithm>

#include "base/errors.hpp"

namespace tovek {

void LookBehindBuffer::admit(PendingPacket packet) {
  if (!pending_.empty() && pending_.back().ptsUs >= packet.ptsUs) {
    throw CaptureError("Nonmonotonic encoder PTS");
  }
  const std::int64_t newest = packet.ptsUs;
  heldBytes_ += packet.bytes.size();
  pending_.push_back(std::move(packet));
  // The newest packet stays, since its duration needs a successor. With 0 and 100000 held,
  // admitting 200000 sends the first for 100000 us and keeps the second.
  while (pending_.size() >= 2) {
    if (newest - pending_.front().ptsUs < kLookBehindUs) {
      if (pending_.size() > kMaxPendingEntries) {
        throw CaptureError("Command lookbehind buffer exceeded");
      }
      break;
    }
    PendingPacket first = std::move(pending_.front());
    pending_.pop_front();
    heldBytes_ -= first.bytes.size();
    emittedEnd_ = pending_.front().ptsUs;
    send_(first, emittedEnd_ - first.ptsUs);
  }
  // Checked after the loop, so packets just sent no longer count.
  if (heldBytes_ > kMaxPendingBytes) throw CaptureError("Command lookbehind buffer exceeded");
}

std::int64_t LookBehindBuffer::flush(std::int64_t streamUs, bool quiet) {
  const std::int64_t cut0 = std::max<std::int64_t>(streamUs, 0);
  const std::int64_t cut = std::max(cut0, emittedEnd_);
  if (emittedEnd_ > cut0 && !quiet) {
    report_("late command clamped by " + std::to_string(cut - cut0) + " us to preserve emitted video");
  }
  const auto kept = std::find_if(pending_.begin(), pending_.end(),
                                 [cut](const PendingPacket& entry) { return entry.ptsUs >= cut; });
  // With packets at 100000, 133000 and 166000, a cut at 150000 sends the first two for 33000 and
  // 17000 us and drops the third.
  for (auto entry = pending_.begin(); entry != kept; ++entry) {
    const auto next = std::next(entry);
    send_(*entry, (next == kept ? cut : next->ptsUs) - entry->ptsUs);
  }
  if (kept != pending_.begin()) emittedEnd_ = cut;
  pending_.clear();
  heldBytes_ = 0;
  return cut;
}

}  // namespace tovek
