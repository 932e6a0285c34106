// Turns each encoded frame into the program's terms: the "config" message
// once, then a packet for the look-behind buffer.
#pragma once

#include "pipeline/encoder.hpp"

namespace tovek {

// Raises "Missing avcC" for a decoder configuration too short to name the
// codec, and "Oversize AVC packet" for an empty or oversized frame.
void encoded(Encoder& encoder, const EncodedSample& sample);

}  // namespace tovek
