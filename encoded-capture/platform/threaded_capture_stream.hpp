// A capture stream whose capture runs on a thread of its own: the thread
// makes the backend's capture loop (an X connection, a screen cast), which
// posts one sample per frame interval at most to the output's queue until
// the stream stops or the loop fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/capture.hpp"

namespace tovek {

// One run of a capture, from start to stop, on the stream's thread.
class CaptureLoop {
 public:
  virtual ~CaptureLoop() = default;
  // Hands out samples until `stop` is set (then returns none) or a fault
  // ends the run (then returns that fault).
  virtual std::optional<StreamError> loop(const std::atomic<bool>& stop,
                                            const std::function<void(CaptureSample)>& post) = 0;
};

// Sets a loop up on the stream's thread; raises StreamError when it cannot.
using CaptureLoopMaker = std::function<std::unique_ptr<CaptureLoop>()>;

// The nanoseconds between two samples at the configuration's rate.
std::int64_t frameIntervalNs(const StreamConfiguration& configuration);

class ThreadedCaptureStream final : public CaptureStream {
 public:
  ThreadedCaptureStream(CaptureLoopMaker make, StreamOutput& delegate);
  // Stops the thread if it still runs; no completion is called then.
  ~ThreadedCaptureStream() override;

  // One output; raises StreamError for a second one or once started.
  void addOutput(StreamOutput& output, WorkQueue& queue) override;
  // The completion runs on the capture thread once the loop is set up, or
  // with the reason it could not be.
  void startCapture(Completion completion) override;
  // The completion runs once the thread has released the loop; no
  // sample is posted to the queue after that. A stream that stopped by
  // itself completes at once.
  void stopCapture(Completion completion) override;

 private:
  enum class State { idle, running, ended };
  void run(Completion started);
  void finish(const std::optional<StreamError>& fault);

  const CaptureLoopMaker make_;
  StreamOutput& delegate_;
  StreamOutput* output_ = nullptr;
  WorkQueue* queue_ = nullptr;

  std::mutex mutex_;
  State state_ = State::idle;
  Completion stopCompletion_;
  std::atomic<bool> stopRequested_ = false;
  std::thread thread_;
};

}  // namespace tovek
