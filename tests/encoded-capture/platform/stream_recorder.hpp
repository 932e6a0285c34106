// A serial queue on its own thread and a stream output that records what the
// capture stream delivers, so tests can wait for samples as they arrive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/dispatch.hpp"
#include "platform/capture.hpp"

namespace tovek::testing {

// Runs items one at a time, in the order queued, on a single worker thread. Destroying it from one
// of its own items would make the thread join itself.
class ThreadQueue final : public WorkQueue {
 public:
  ThreadQueue() : worker_([this] { work(); }) {}
  // Runs what is queued, then ends the thread.
  ~ThreadQueue() override {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex so that the change cannot fall between the worker's check and its
      // wait, which would lose the wake-up.
      closing_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }
  void async(std::function<void()> item) override {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    wake_.notify_one();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return closing_ || !items_.empty(); });
      // Reached with an empty queue only when closing, so items still queued, even by other items
      // during the shutdown, run first.
      if (items_.empty()) return;
      auto item = std::move(items_.front());
      items_.pop_front();
      // Unlocked while the item runs, so that it can call async itself without deadlock and other
      // threads can keep queuing.
      lock.unlock();
      item();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> items_;
  bool closing_ = false;
  // Declared last: the thread starts in the constructor and uses all the members above at once.
  std::thread worker_;
};

struct Recorded {
  std::optional<FrameStatus> status;
  Rect screenRect;
  Rect contentRect;
  double scale = 0;
  std::shared_ptr<const PixelBuffer> image;
  std::chrono::steady_clock::time_point at;
};

// Samples and stops are appended under one mutex by the delivering thread, and each append wakes
// the waiting tests. Entries are never removed, so an index into the samples stays valid.
class StreamRecorder final : public StreamOutput {
 public:
  // With `holdImages` every picture stays referenced; otherwise only the
  // latest, as the encoder keeps it.
  explicit StreamRecorder(bool holdImages = false) : holdImages_(holdImages) {}

  void didOutputSample(const CaptureSample& sample) override {
    const FrameInfo& info = sample.info;
    Recorded record{.status = info.status,
                    .screenRect = info.screenRect,
                    .contentRect = info.contentRect,
                    .scale = info.scaleFactor,
                    .image = sample.image,
                    .at = std::chrono::steady_clock::now()};
    std::lock_guard lock(mutex_);
    // A sample without a picture, such as an idle one, leaves the latest picture referenced.
    if (!holdImages_ && record.image) {
      for (auto& earlier : samples_) earlier.image.reset();
    }
    samples_.push_back(std::move(record));
    changed_.notify_all();
  }
  void didStop(const StreamError& error) override {
    std::lock_guard lock(mutex_);
    stops_.push_back(error);
    changed_.notify_all();
  }

  // The first sample from index `from` on that satisfies `wanted`; `from`
  // moves past it. None after `timeout`.
  std::optional<Recorded> next(std::size_t& from, const std::function<bool(const Recorded&)>& wanted,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    std::optional<Recorded> found;
    changed_.wait_for(lock, timeout, [&] {
      // The index keeps its place between wake-ups, so each sample is tested once; after a timeout
      // it stands at the end. The predicate runs with the mutex held and must not call back into
      // the recorder.
      for (; from < samples_.size(); ++from) {
        if (wanted(samples_[from])) {
          found = samples_[from++];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::optional<StreamError> waitForStop(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return !stops_.empty(); });
    // The stop is not consumed, so a later call returns the same first one at once.
    return stops_.empty() ? std::nullopt : std::optional(stops_.front());
  }
  std::vector<Recorded> samples() {
    std::lock_guard lock(mutex_);
    // The copies share the pictures, so they keep them referenced even after dropImages.
    return samples_;
  }
  std::size_t stopCount() {
    std::lock_guard lock(mutex_);
    return stops_.size();
  }
  void dropImages() {
    std::lock_guard lock(mutex_);
    // Releases the pictures but keeps the records, so indexes held by callers of next still fit.
    for (auto& sample : samples_) sample.image.reset();
  }

 private:
  bool holdImages_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Recorded> samples_;
  std::vector<StreamError> stops_;
};

inline bool isComplete(const Recorded& r) { return r.status == FrameStatus::complete && r.image != nullptr; }
inline bool isIdle(const Recorded& r) { return r.status == FrameStatus::idle && r.image == nullptr; }

}  // namespace tovek::testing
