/*
 * Loops `act` on a second thread while `work` runs on the caller's; an atomic flag, checked
 * between rounds, ends the loop.
 */
#include "support/repeating_alongside.hpp"

#include <atomic>
#include <future>

namespace tovek::testing {

void repeatingAlongside(const std::function<void()>& act, const std::function<void()>& work) {
  std::atomic<bool> done = false;
  std::future<void> person = std::async(std::launch::async, [&] {
    while (!done) act();
  });
  try {
    work();
  } catch (...) {
    done = true;
    // Waits without get(), so a failure of `work` wins over one of `act`.
    person.wait();
    throw;
  }
  done = true;
  person.get();  // rethrows what failed the person
}

}  // namespace tovek::testing
