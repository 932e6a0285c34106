// The Encoder's H.264 session: created and configured once, at construction,
// with an output callback that feeds packet assembly.
#pragma once

#include "pipeline/encoder.hpp"

namespace tovek {

// Creates the session into encoder.session, sets its five properties in order
// and prepares it. Raises "Native status …" or "Missing encoder".
void setUpCompressionSession(Encoder& encoder, std::int64_t width, std::int64_t height,
                             std::int64_t bitrate);

// The session's output callback: a failed frame or a packet that cannot be
// assembled ends the process with the fatal report.
void compressionOutput(Encoder& encoder, std::int32_t status, const EncodedSample* sample);

}  // namespace tovek
