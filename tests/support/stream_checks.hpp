// What every run's standard output must be, whatever happened in the take.
#pragma once

#include <vector>

#include "support/captured_process.hpp"

namespace tovek::testing {

// "ready" first and once; "config" before the first "packet"; packets that
// last at least 1 µs and tile the timeline; "end", when sent, last and at the
// end of the last packet.
void expectWellFormedStream(const std::vector<Frame>& frames);

}  // namespace tovek::testing
