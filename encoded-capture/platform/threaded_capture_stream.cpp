/*
 * Runs a capture from setup to teardown on one thread. startCapture launches it; the thread
 * reports whether the loop could be made, then forwards samples to the output's queue until
 * stopRequested_ is set or a fault comes back. The mutex guards state_ and the pending stop
 * completion, and callbacks are called outside it. An output has to be added before the start.
 */
#include "platform/threaded_capture_stream.hpp"

#include <algorithm>

namespace tovek {

std::int64_t frameIntervalNs(const StreamConfiguration& configuration) {
  // Whole nanoseconds, rounded down: 60 fps gives 16,666,666. A rate of zero or less counts as 1,
  // which avoids dividing by zero.
  return 1'000'000'000 / std::max<std::int64_t>(configuration.fps, 1);
}

ThreadedCaptureStream::ThreadedCaptureStream(CaptureLoopMaker make, StreamOutput& delegate)
    : make_(std::move(make)), delegate_(delegate) {}

ThreadedCaptureStream::~ThreadedCaptureStream() {
  stopRequested_ = true;
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // destroyed from its own callback: the thread only unwinds now
  } else {
    thread_.join();
  }
}

void ThreadedCaptureStream::addOutput(StreamOutput& output, WorkQueue& queue) {
  std::lock_guard lock(mutex_);
  if (output_ != nullptr || state_ != State::idle) {
    throw StreamError(StreamFault::attemptToStart, "The stream already has its output");
  }
  output_ = &output;
  queue_ = &queue;
}

void ThreadedCaptureStream::startCapture(Completion completion) {
  std::optional<StreamError> refusal;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::idle) {
      refusal = StreamError(StreamFault::attemptToStart, "The stream was started already");
    } else if (output_ == nullptr) {
      refusal = StreamError(StreamFault::failedToStart, "The stream has no output");
    } else {
      state_ = State::running;
      thread_ = std::thread([this, started = std::move(completion)]() mutable { run(std::move(started)); });
    }
  }
  if (refusal) completion(refusal);
}

void ThreadedCaptureStream::stopCapture(Completion completion) {
  std::optional<StreamError> refusal;
  {
    std::unique_lock lock(mutex_);
    // Only one stop can be pending: a second one before the thread ends is refused, as is a stop
    // before the start.
    if (state_ == State::running && !stopCompletion_) {
      stopCompletion_ = std::move(completion);
      stopRequested_ = true;
      return;
    }
    if (state_ != State::ended) {
      refusal = StreamError(StreamFault::attemptToStop, "The stream is not running");
    }
  }
  completion(refusal);
}

void ThreadedCaptureStream::run(Completion started) {
  std::optional<StreamError> fault;
  {
    std::unique_ptr<CaptureLoop> capture;
    try {
      capture = make_();
    } catch (const StreamError& error) {
      {
        std::lock_guard lock(mutex_);
        state_ = State::ended;
      }
      started(error);
      finish(std::nullopt);
      return;
    }
    started(std::nullopt);
    // Read without the mutex: addOutput refuses changes once the state has left idle.
    StreamOutput* output = output_;
    WorkQueue* queue = queue_;
    try {
      // Captures the two pointers rather than the stream, so samples still queued do not touch it;
      // the output has to outlive them.
      fault = capture->loop(stopRequested_, [output, queue](CaptureSample sample) {
        queue->async([output, sample = std::move(sample)] { output->didOutputSample(sample); });
      });
    } catch (const std::exception& error) {
      fault = StreamError(StreamFault::internal, error.what());
    }
  }  // the loop's resources are released here, before anybody hears of the end
  finish(fault);
}

void ThreadedCaptureStream::finish(const std::optional<StreamError>& fault) {
  Completion stopped;
  bool notify = false;
  {
    std::lock_guard lock(mutex_);
    state_ = State::ended;
    stopped = std::move(stopCompletion_);
    // A fault that comes after a stop was requested is not reported to the delegate; the stop
    // completes without an error.
    notify = fault.has_value() && !stopRequested_;
  }
  if (notify) delegate_.didStop(*fault);
  if (stopped) stopped(std::nullopt);
}

}  // namespace tovek
