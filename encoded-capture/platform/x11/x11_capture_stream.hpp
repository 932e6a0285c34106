// A capture stream on an X server. Each started stream runs one thread with
// its own connection: it wakes once per minimum frame interval, looks at the
// Damage it was sent, grabs and scales a picture when the content changed
// (an idle sample otherwise) and posts the sample to the output's queue.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/capture.hpp"

namespace tovek::x11 {

class X11CaptureStream final : public CaptureStream {
 public:
  X11CaptureStream(ContentFilter filter, StreamConfiguration configuration, StreamOutput& delegate);
  // Stops the thread if it still runs; no completion is called then.
  ~X11CaptureStream() override;

  // One output; raises StreamError for a second one or once started.
  void addOutput(StreamOutput& output, WorkQueue& queue) override;
  // The completion runs on the capture thread once the X resources are set
  // up, or with the reason they could not be.
  void startCapture(Completion completion) override;
  // The completion runs once the thread has released every X resource; no
  // sample is posted to the queue after that. A stream that stopped by
  // itself completes at once.
  void stopCapture(Completion completion) override;

 private:
  enum class State { idle, running, ended };
  void run(Completion started);
  void finish(const std::optional<StreamError>& fault);

  const ContentFilter filter_;
  const StreamConfiguration configuration_;
  StreamOutput& delegate_;
  StreamOutput* output_ = nullptr;
  WorkQueue* queue_ = nullptr;

  std::mutex mutex_;
  State state_ = State::idle;
  Completion stopCompletion_;
  std::atomic<bool> stopRequested_ = false;
  std::thread thread_;
};

}  // namespace tovek::x11
