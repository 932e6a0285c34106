// Transport frames on standard output: an 8-byte big-endian length prefix,
// a compact JSON header with sorted keys, then a binary payload.
#pragma once

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

namespace tovek {

// nlohmann::json keeps object keys in a std::map, so every level is sorted.
using Header = nlohmann::json;

inline constexpr std::size_t kMaxHeaderBytes = 16384;
inline constexpr std::size_t kMaxPayloadBytes = 8388608;

// Writes one frame to fd as three writes (prefix, header, payload). Raises
// CaptureError "Frame exceeds transport limit" (header tested first) before
// writing anything, the serializer's error, or the write error.
void emit(int fd, const Header& header, std::span<const std::uint8_t> payload = {});

}  // namespace tovek
