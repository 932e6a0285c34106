// A P picture whose every macroblock is skipped: it decodes to an exact copy
// of the picture before it, at the cost of a few bytes and no analysis.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/h264/stream_parameters.hpp"

namespace tovek {

// The access unit (one 4-byte length-prefixed slice NAL unit, a reference
// picture) numbered `frameNum`, which must follow the previous reference
// picture's number.
std::vector<std::uint8_t> skipPicture(const StreamParameters& stream, std::uint32_t frameNum);

}  // namespace tovek
