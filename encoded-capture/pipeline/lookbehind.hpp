// The look-behind buffer: encoded packets wait until a packet 200 ms later
// arrives, so that a late command can still cut the video at its own time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tovek {

inline constexpr std::int64_t kLookBehindUs = 200000;
inline constexpr std::size_t kMaxPendingEntries = 16;
inline constexpr std::size_t kMaxPendingBytes = 16777216;

// One encoded frame waiting in the buffer; times in stream microseconds.
struct PendingPacket {
  std::vector<std::uint8_t> bytes;
  std::int64_t ptsUs = 0;
  bool keyframe = false;
};

class LookBehindBuffer {
 public:
  // Sends a packet on, with how long it lasts.
  using Send = std::function<void(const PendingPacket& packet, std::int64_t durationUs)>;
  // Reports a diagnostic line.
  using Report = std::function<void(const std::string& line)>;

  LookBehindBuffer(Send send, Report report) : send_(std::move(send)), report_(std::move(report)) {}

  // Appends a packet, sends every packet that a packet at least 200 ms later
  // now follows, and enforces the entry and byte limits. Raises
  // "Nonmonotonic encoder PTS" and "Command lookbehind buffer exceeded".
  void admit(PendingPacket packet);

  // Cuts the buffer at stream time `streamUs`: packets before the cut are
  // sent (the last one lasting up to it), later ones dropped. Never cuts
  // before 0 or inside video already sent; the latter is reported unless
  // `quiet`. Returns the cut.
  std::int64_t flush(std::int64_t streamUs, bool quiet = false);

  // Drops every held packet unsent.
  void drop() { pending_.clear(); }

  // How many packets wait.
  std::size_t size() const { return pending_.size(); }
  // Where the video sent so far ends.
  std::int64_t emittedEnd() const { return emittedEnd_; }

 private:
  Send send_;
  Report report_;
  std::deque<PendingPacket> pending_;
  std::size_t heldBytes_ = 0;
  std::int64_t emittedEnd_ = 0;
};

}  // namespace tovek
