// Transport frames on standard output: an 8-byte big-endian length prefix,
// a compact JSON header with sorted keys, then a binary payload.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/process.hpp"

namespace tovek {

// nlohmann::json keeps object keys in a std::map, so every level is sorted.
using Header = nlohmann::json;

inline constexpr std::size_t kMaxHeaderBytes = 16384;
inline constexpr std::size_t kMaxPayloadBytes = 8388608;

// One frame's bytes. Raises CaptureError "Frame exceeds transport limit" or
// the serializer's error.
std::vector<std::uint8_t> frameBytes(const Header& header, std::span<const std::uint8_t> payload = {});

// Sends one frame to the process's standard output; raises what frameBytes
// raises (before anything is sent) and the error of sending.
void emit(const Process& process, const Header& header, std::span<const std::uint8_t> payload = {});

}  // namespace tovek
