// A short take on the real queue, timer and hand-off at 60 frames per second,
// with a stream that delivers samples from a thread of its own: no two pieces
// of Encoder work ever overlap, every command returns exactly once, and the
// output is a well-formed stream.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/posix/clock.hpp"
#include "platform/posix/serial_queue.hpp"
#include "platform/posix/thread_timer.hpp"
#include "support/captured_process.hpp"
#include "support/doubles/scripted_capture.hpp"
#include "support/doubles/scripted_compression.hpp"
#include "support/stream_checks.hpp"
#include "take/encoder_stream_output.hpp"
#include "take/hand_off.hpp"
#include "take/session_driver.hpp"

namespace tovek {
namespace {

// Counts how many work items run at once and how often any item ran.
class WatchedQueue final : public WorkQueue {
 public:
  void async(std::function<void()> work) override {
    inner_.async([this, work = std::move(work)] {
      const int running = ++running_;
      overlapped_ = overlapped_ || running > 1;
      work();
      --running_;
    });
  }
  bool overlapped() const { return overlapped_; }
  static bool inside() { return running_ > 0; }

 private:
  SerialQueue inner_{"tovek.watched"};
  static inline std::atomic<int> running_{0};
  std::atomic<bool> overlapped_{false};
};

// Samples from the stream's own thread, about every 10 ms.
class ThreadedStream final : public CaptureStream {
 public:
  ~ThreadedStream() override { halt(); }
  void addOutput(StreamOutput& output, WorkQueue& queue) override {
    output_ = &output;
    queue_ = &queue;
  }
  void startCapture(Completion completion) override {
    thread_ = std::thread([this] {
      while (!stopping_) {
        queue_->async([this] { output_->didOutputSample(completeSample()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    completion(std::nullopt);
  }
  void stopCapture(Completion completion) override {
    halt();
    completion(std::nullopt);
  }

 private:
  void halt() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
  StreamOutput* output_ = nullptr;
  WorkQueue* queue_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Commands stamped with the real clock, each after a pause of its own; the
// first once the program said "ready", as a parent does.
class TimedLines final : public LineSource {
 public:
  explicit TimedLines(const testing::CapturedProcess& io) : io_(io) {}
  std::optional<InputLine> readLine() override {
    static const std::pair<const char*, int> script[] = {
        {"go", 60}, {"pause", 250}, {"resume", 120}, {"pause", 150}, {"resume", 100}, {"stop", 300}};
    if (next_ == std::size(script)) return std::nullopt;
    for (int wait = 0; next_ == 0 && io_.frames().empty() && wait < 1000; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto [word, waitMs] = script[next_++];
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    ++reads;
    return InputLine{std::string(word) + " " + std::to_string(hostUs() - 20'000), hostUs()};
  }
  int reads = 0;

 private:
  const testing::CapturedProcess& io_;
  std::size_t next_ = 0;
};

TEST(Threads, ATakeOnTheRealQueueAndTimer) {
  testing::CapturedProcess io;
  Process process = io.process();
  process.clock = hostUs;
  ScriptedCompression compression;
  bool callbackOffQueue = false;
  ThreadTimerFactory timers;
  Encoder encoder({.output = {.width = 64, .height = 48, .fps = 60, .bitrate = 1000000}, .windowMode = false},
                  EncoderServices{process, compression, timers, std::make_unique<WatchedQueue>()});
  compression.session->onComplete = [&](ScriptedSession& session, const ScriptedSession::Submission& s) {
    callbackOffQueue = callbackOffQueue || !WatchedQueue::inside();
    session.deliver(s.ptsUs, s.forceKeyFrame);
  };
  EncoderStreamOutput output(encoder);
  ThreadedStream stream;
  stream.addOutput(output, *encoder.queue);
  TimedLines lines(io);
  runSession(stream, encoder, lines, [](std::chrono::microseconds span) { std::this_thread::sleep_for(span); });
  runOnQueue(*encoder.queue, [] {});  // samples queued before the stop still name `output`

  EXPECT_EQ(lines.reads, 6);  // every command returned before the next was read
  EXPECT_FALSE(static_cast<WatchedQueue&>(*encoder.queue).overlapped());
  EXPECT_FALSE(callbackOffQueue);
  const auto frames = io.frames();
  testing::expectWellFormedStream(frames);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().header["kind"], "end");
  EXPECT_GT(frames.size(), 30u);
}

}  // namespace
}  // namespace tovek
