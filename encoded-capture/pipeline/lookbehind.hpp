// The look-behind buffer: encoded packets wait in Encoder::pending until a
// packet 200 ms later arrives, so that a late command can still cut the video
// at its own time.
#pragma once

#include <cstdint>

#include "pipeline/encoder.hpp"

namespace tovek {

inline constexpr std::int64_t kLookBehindUs = 200000;
inline constexpr std::size_t kMaxPendingEntries = 16;
inline constexpr std::size_t kMaxPendingBytes = 16777216;

// Appends a packet, sends every packet that a packet at least 200 ms later
// now follows, and enforces the entry and byte limits.
void admit(Encoder& encoder, PendingPacket packet);

// Cuts the buffer at host time `at`: packets before the cut are sent (the last
// one lasting up to it), later ones dropped. Never cuts before stream time 0
// or inside video already sent; the latter is reported unless `quiet`.
// Returns the cut in stream time.
std::int64_t flush(Encoder& encoder, std::int64_t at, bool quiet = false);

}  // namespace tovek
