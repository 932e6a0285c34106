// A person answering dialogs while a test's work runs: another thread does
// `act` over and over until `work` returns, and what failed either is
// raised once both are done.
#pragma once

#include <functional>

namespace tovek::testing {

void repeatingAlongside(const std::function<void()>& act, const std::function<void()>& work);

}  // namespace tovek::testing
