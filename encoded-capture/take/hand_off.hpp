// How the session driver reaches the Encoder: one work item on its queue, the
// caller waiting until that item reports back exactly once.
#pragma once

#include <functional>

#include "base/dispatch.hpp"

namespace tovek {

// Runs `work` on `queue` and returns when it has finished; rethrows its error.
void runOnQueue(WorkQueue& queue, const std::function<void()>& work);

}  // namespace tovek
