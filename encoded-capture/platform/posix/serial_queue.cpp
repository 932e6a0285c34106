/*
 * Queues work under a mutex for one thread, which sleeps until an item arrives or destruction
 * begins.
 */
#include "platform/posix/serial_queue.hpp"

#include <pthread.h>

namespace tovek {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
  worker_ = std::thread([this] { run(); });
  // Thread names are limited to 15 characters.
  pthread_setname_np(worker_.native_handle(), label_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void SerialQueue::async(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void SerialQueue::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
      // Tested instead of stopping_, so items queued before destruction still run.
      if (items_.empty()) return;
      work = std::move(items_.front());
      items_.pop_front();
    }
    // The mutex is free here, so work can itself call async.
    work();
  }
}

}  // namespace tovek
