/*
 * Carries a call over to a queue and blocks until its result or exception comes back through a
 * promise.
 */
#include "take/hand_off.hpp"

#include <future>

namespace tovek {

// A caller already on `queue` would wait for good if that queue runs one item at a time.
void runOnQueue(WorkQueue& queue, const std::function<void()>& work) {
  std::promise<void> reply;
  std::future<void> resumed = reply.get_future();
  queue.async([&work, &reply] {
    try {
      work();
      reply.set_value();
    } catch (...) {
      reply.set_exception(std::current_exception());
    }
  });
  resumed.get();
}

}  // namespace tovek
