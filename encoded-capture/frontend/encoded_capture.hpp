// The capture program's top level: the version answer, the choice of mode,
// and the one place where an error that ends the run is reported.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dispatch.hpp"
#include "base/process.hpp"
#include "pipeline/encoder.hpp"
#include "platform/capture.hpp"
#include "platform/compression.hpp"
#include "take/session_driver.hpp"

namespace tovek {

// Everything a run reaches outside its own logic; the entry passes the real
// services, tests pass doubles.
struct CaptureServices {
  Process process;
  CapturePlatform& capture;
  CompressionPlatform& compression;
  TimerFactory& timers;
  LineSource& input;
  std::function<std::unique_ptr<WorkQueue>()> makeQueue;
  std::function<std::int32_t()> parentProcessID;
  std::function<void(std::chrono::milliseconds)> wait;
};

// Raises "Screen Recording permission unavailable; no permission requested"
// unless the platform allows recording.
void requireScreenRecording(CapturePlatform& capture);

// The common end of both modes: the Encoder, the capture stream on `filter`
// (of `sourceRect` of a display) with the Encoder as its output and
// delegate, and the take.
void recordTake(const ContentFilter& filter, const std::optional<Rect>& sourceRect,
                const EncoderSettings& settings, CaptureServices& services);

struct EncodedCapture {
  // Runs the whole program on the arguments without argument 0 and returns
  // the exit status of a normal end; an error ends the process with the
  // fatal report and status 1.
  static int main(const std::vector<std::string>& args, CaptureServices& services);
};

}  // namespace tovek
