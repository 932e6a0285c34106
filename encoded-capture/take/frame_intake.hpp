// Frame intake and pacing: the capture stream's samples keep the latest
// picture; each pacing tick encodes that picture stamped with the tick's time.
#pragma once

#include "pipeline/encoder.hpp"
#include "platform/capture.hpp"

namespace tovek {

// The stream's sample callback; its failures end the process.
void takeSample(Encoder& encoder, const CaptureSample& sample);

// Encodes one frame while the take is recording, after repeats of the frame
// before for the `missed` intervals that passed without a tick; stamped when
// the tick was due (`dueUs`, host time) if known, else now. Its failures end
// the process.
void tick(Encoder& encoder, std::int64_t missed = 0, std::optional<std::int64_t> dueUs = std::nullopt);

}  // namespace tovek
