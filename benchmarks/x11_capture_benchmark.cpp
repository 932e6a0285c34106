// Measures the X11 capture stream on $DISPLAY: a whole-display capture at the
// given output size and rate for a few seconds, reporting samples per second,
// complete pictures per second, the longest gap between samples and the
// process's CPU time per sample.
// Usage: x11_capture_benchmark WIDTH HEIGHT FPS SECONDS
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/x11/x11_capture_platform.hpp"

namespace {

// Work runs at once on the thread that hands it over, so no thread switch is added to the gaps
// that Counter measures.
class InlineQueue final : public tovek::WorkQueue {
 public:
  void async(std::function<void()> work) override { work(); }
};

// Takes a timestamp as each sample arrives and keeps only running totals. Nothing locks the
// fields; main reads them after stopCapture has reported back.
class Counter final : public tovek::StreamOutput {
 public:
  void didOutputSample(const tovek::CaptureSample& sample) override {
    const auto now = std::chrono::steady_clock::now();
    if (samples == 0) first = now;
    // The first sample has no predecessor, so gaps count from the second one on; with fewer than
    // two samples longestGap stays zero.
    if (samples > 0) longestGap = std::max(longestGap, now - last);
    last = now;
    ++samples;
    if (sample.image) ++pictures;
  }
  double perSecond(int count) const {
    // The span runs from first to last sample, so n samples enclose n - 1 intervals: 121 samples
    // over 2 s give 120 / 2 = 60 per second. A zero span, from no sample or a single one, gives 0
    // instead of a division by zero.
    const double span = std::chrono::duration<double>(last - first).count();
    return span > 0 ? (count - 1) / span : 0;
  }
  void didStop(const tovek::StreamError& error) override {
    std::fprintf(stderr, "stream stopped: %s\n", error.what());
  }
  int samples = 0;
  int pictures = 0;
  std::chrono::steady_clock::time_point first, last;
  std::chrono::steady_clock::duration longestGap{};
};

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User and system time of the whole process, all threads included: 1.7 s user and 0.6 s system
  // add up as 1 + 1.3 = 2.3.
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Turns a completion-style call into a blocking one. The callback refers to the local promise,
// which the wait keeps alive until it is fulfilled. An error is printed and the run goes on.
void await(const std::function<void(tovek::Completion)>& call) {
  std::promise<void> done;
  call([&](std::optional<tovek::StreamError> error) {
    if (error) std::fprintf(stderr, "%s\n", error->what());
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: x11_capture_benchmark WIDTH HEIGHT FPS SECONDS\n");
    return 2;
  }
  const std::int64_t width = std::atoll(argv[1]);
  const std::int64_t height = std::atoll(argv[2]);
  const int fps = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);

  tovek::X11CapturePlatform platform;
  if (!platform.preflightScreenCaptureAccess()) {
    std::fprintf(stderr, "no X server on $DISPLAY\n");
    return 1;
  }
  const auto content = platform.shareableContent(true);
  const tovek::ContentFilter filter = platform.displayFilter(content.displays.at(0), {});
  const tovek::StreamConfiguration configuration{.width = width, .height = height, .fps = fps, .queueDepth = 3};
  // Declared before the stream, so that counter and queue are destroyed after it.
  Counter counter;
  InlineQueue queue;
  auto stream = platform.createStream(filter, configuration, counter);
  stream->addOutput(counter, queue);
  await([&](tovek::Completion c) { stream->startCapture(std::move(c)); });
  // Read once the start has completed and again before the stop, so neither is charged to the
  // samples.
  const double cpuBefore = cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpuSeconds() - cpuBefore;
  await([&](tovek::Completion c) { stream->stopCapture(std::move(c)); });

  std::printf(
      "display %.0fx%.0f -> %lldx%lld at %d fps: %.1f samples/s, %.1f pictures/s, longest gap %.1f ms, "
      "%.2f ms CPU per sample\n",
      filter.contentRect.width, filter.contentRect.height, static_cast<long long>(width),
      static_cast<long long>(height), fps, counter.perSecond(counter.samples), counter.perSecond(counter.pictures),
      std::chrono::duration<double, std::milli>(counter.longestGap).count(),
      counter.samples > 0 ? cpu * 1000 / counter.samples : 0.0);
  return 0;
}
