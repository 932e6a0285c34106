// Turns each encoder output sample into the program's terms: the "config"
// message once, then a packet for the look-behind buffer.
#pragma once

#include "pipeline/encoder.hpp"
#include "platform/compression.hpp"

namespace tovek {

void encoded(Encoder& encoder, const EncodedSample& sample);

}  // namespace tovek
