// The Encoder's serial queue: one worker thread running work items in the
// order they were submitted.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "base/dispatch.hpp"

namespace tovek {

class SerialQueue final : public WorkQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs what is already queued, then stops the worker.
  ~SerialQueue() override;

  void async(std::function<void()> work) override;
  const std::string& label() const { return label_; }

 private:
  void run();

  const std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> items_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tovek
