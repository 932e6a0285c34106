/*
 * Runs one CaptureRun on a thread of its own and tracks it from idle through running to ended. An
 * output has to be added before the start; run() then reports whether setup worked, posts samples
 * to the output's queue, and leaves through finish(), which answers a pending stop. The mutex
 * guards the state and the stop completion, and completions are called with it released.
 */
#include "platform/x11/x11_capture_stream.hpp"

#include <memory>

#include "platform/x11/capture_run.hpp"

namespace tovek::x11 {

X11CaptureStream::X11CaptureStream(ContentFilter filter, StreamConfiguration configuration,
                                   StreamOutput& delegate)
    : filter_(std::move(filter)), configuration_(std::move(configuration)), delegate_(delegate) {}

X11CaptureStream::~X11CaptureStream() {
  // Has to precede the join, which would otherwise wait for a loop that was never told to end.
  stopRequested_ = true;
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // destroyed from its own callback: the thread only unwinds now
  } else {
    thread_.join();
  }
}

void X11CaptureStream::addOutput(StreamOutput& output, WorkQueue& queue) {
  std::lock_guard lock(mutex_);
  // Refusing changes once started is what lets run() read both pointers without the lock.
  if (output_ != nullptr || state_ != State::idle) {
    throw StreamError(StreamFault::attemptToStart, "The stream already has its output");
  }
  output_ = &output;
  queue_ = &queue;
}

void X11CaptureStream::startCapture(Completion completion) {
  std::optional<StreamError> refusal;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::idle) {
      // Only recorded here and delivered after unlocking, since a completion that calls back into
      // the stream would block on this mutex.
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

void X11CaptureStream::stopCapture(Completion completion) {
  std::optional<StreamError> refusal;
  {
    std::unique_lock lock(mutex_);
    // A second stop while the first is pending falls through and is refused, as is one on an idle
    // stream. Once ended, the refusal stays empty and the completion reports success.
    if (state_ == State::running && !stopCompletion_) {
      // Stored under the lock that finish() takes, so the ending thread either finds this
      // completion or has already set the ended state.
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

void X11CaptureStream::run(Completion started) {
  std::optional<StreamError> fault;
  {
    std::unique_ptr<CaptureRun> capture;
    try {
      capture = std::make_unique<CaptureRun>(filter_, configuration_);
    } catch (const StreamError& error) {
      {
        std::lock_guard lock(mutex_);
        // Set before the completion runs, so a stop issued from inside it already sees an ended
        // stream.
        state_ = State::ended;
      }
      started(error);
      // Answers a stop that arrived while setup was still going on.
      finish(std::nullopt);
      return;
    }
    started(std::nullopt);
    StreamOutput* output = output_;
    WorkQueue* queue = queue_;
    try {
      fault = capture->loop(stopRequested_, [output, queue](CaptureSample sample) {
        queue->async([output, sample = std::move(sample)] { output->didOutputSample(sample); });
      });
    } catch (const std::exception& error) {
      // An exception leaving the thread function would terminate the process, so it becomes a
      // fault.
      fault = StreamError(StreamFault::internal, error.what());
    }
  }  // every X resource is released here, before anybody hears of the end
  finish(fault);
}

void X11CaptureStream::finish(const std::optional<StreamError>& fault) {
  Completion stopped;
  bool notify = false;
  {
    std::lock_guard lock(mutex_);
    state_ = State::ended;
    stopped = std::move(stopCompletion_);
    // A fault after a requested stop is not passed to the delegate; the stop completion alone
    // tells of the end.
    notify = fault.has_value() && !stopRequested_;
  }
  if (notify) delegate_.didStop(*fault);
  if (stopped) stopped(std::nullopt);
}

}  // namespace tovek::x11
