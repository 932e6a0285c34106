/*
 * Passes frames from callers to one detached writer thread through a state that both reach under
 * one mutex. send queues a frame and returns without waiting for its write; the writer takes one
 * frame at a time and writes it with the mutex released. The first write error is kept, ends the
 * writing and comes back from later send and finish calls.
 */
#include "platform/posix/output_queue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/process.hpp"

namespace tovek {

struct OutputQueue::State {
  explicit State(int descriptor) : fd(descriptor) {}

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || !frames.empty(); });
      // Stopping wins over frames still queued, and after a failure none of them is tried.
      if (stopping || failure) return;
      std::vector<std::uint8_t> frame = std::move(frames.front());
      frames.pop_front();
      // Set under the same lock that takes the frame off, so that finish does not mistake an
      // emptied queue for a written one.
      writing = true;
      lock.unlock();
      std::exception_ptr failed;
      try {
        writeAll(fd, frame);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      writing = false;
      // Given back only after the write, so the frame in progress still counts against the limit.
      waitingBytes -= frame.size();
      if (failed) failure = failed;
      changed.notify_all();
    }
  }

  const int fd;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<std::uint8_t>> frames;
  std::size_t waitingBytes = 0;
  bool writing = false;  // a frame taken off the queue is being written
  bool stopping = false;
  std::exception_ptr failure;
};

namespace {

CaptureError notRead() { return CaptureError("Standard output is not being read"); }

}  // namespace

OutputQueue::OutputQueue(int fd) : state_(std::make_shared<State>(fd)) {
  std::thread([state = state_] { state->run(); }).detach();
}

OutputQueue::~OutputQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
}

void OutputQueue::send(std::vector<std::uint8_t> frame) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->failure) std::rethrow_exception(state_->failure);
    if (state_->waitingBytes + frame.size() > kMaxWaitingBytes) throw notRead();
    state_->waitingBytes += frame.size();
    state_->frames.push_back(std::move(frame));
  }
  state_->changed.notify_all();
}

std::optional<std::exception_ptr> OutputQueue::finish(std::chrono::milliseconds timeout) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  const bool done = state.changed.wait_for(
      lock, timeout, [&state] { return state.failure || (state.frames.empty() && !state.writing); });
  // Looked at before the time-out, so that a write error is not reported as a slow reader.
  if (state.failure) return state.failure;
  if (!done) return std::make_exception_ptr(notRead());
  return std::nullopt;
}

}  // namespace tovek
