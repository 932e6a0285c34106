// The AVC decoder configuration record ("avcC") that describes an H.264
// stream of length-prefixed NAL units, built from its parameter sets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovek {

// The record for one SPS and one PPS (NAL units without start code or length
// prefix) with 4-byte NAL lengths. Profiles that carry chroma format and bit
// depths (High and above) get the trailing fields read from the SPS. Empty
// when the SPS is too short or malformed to read them.
std::optional<std::vector<std::uint8_t>> avcDecoderConfiguration(
    std::span<const std::uint8_t> sps, std::span<const std::uint8_t> pps);

}  // namespace tovek
