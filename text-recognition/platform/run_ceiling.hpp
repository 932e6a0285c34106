// The ceiling on a recognition run's memory and time: a run that passes it
// ends with a message and exit status 1 instead of running away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tovek::recognition {

struct Ceiling {
  std::int64_t memoryMiB = 1024;  // resident memory
  std::chrono::seconds time{60};  // from the start of the run
};

// The ceiling set by TOVEK_TEXT_RECOGNITION_MEMORY_MIB and
// TOVEK_TEXT_RECOGNITION_SECONDS, each a whole number, the default where one
// is unset. Raises std::invalid_argument, with the message to give, for a
// value that is not a whole number in range.
Ceiling ceilingFromEnvironment();

// Watches this process from its construction until end(): once its resident
// memory or its running time passes the ceiling, writes why to `errFd` and
// ends the process with status 1. Memory is sampled every few milliseconds,
// so a run can overshoot by what it allocates in that time.
class RunCeiling {
 public:
  RunCeiling(Ceiling ceiling, int errFd);
  ~RunCeiling();
  RunCeiling(const RunCeiling&) = delete;
  RunCeiling& operator=(const RunCeiling&) = delete;

  // Stops watching: past this the run is no longer ended by the ceiling.
  void end();

 private:
  void watch();

  const Ceiling ceiling_;
  const int errFd_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ended_ = false;
  std::thread watcher_;
};

}  // namespace tovek::recognition
