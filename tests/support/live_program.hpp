// A built program running as a child while the test talks to it: lines sent
// on its standard input when the test chooses, its transport frames read as
// they arrive.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_process.hpp"

namespace tovek::testing {

// Microseconds of CLOCK_MONOTONIC_RAW, the clock commands are stamped in.
std::int64_t rawClockUs();

class LiveProgram {
 public:
  LiveProgram(const std::string& path, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env);
  // Kills the child if it still runs.
  ~LiveProgram();
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  // Sends one line (a line feed is added).
  void send(const std::string& line);
  // A stamped command: WORD and the raw clock now plus `offsetUs`.
  std::int64_t command(const std::string& word, std::int64_t offsetUs = 0);
  void closeInput();
  // Stops reading the child's standard output for `span`, as a stalled
  // parent would.
  void stopReadingFor(std::chrono::milliseconds span);
  // Waits until a frame of this kind has arrived; false after `timeout`.
  bool waitFor(const std::string& kind, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits for the exit (killing the child after `timeout`) and returns its
  // status, or -signal.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  std::vector<Frame> frames() const;
  std::string err() const;
  pid_t pid() const { return pid_; }

 private:
  void drain(int fd, std::string& into);

  pid_t pid_ = -1;
  int in_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string out_;
  std::string err_;
  std::thread outReader_;
  std::thread errReader_;
  std::optional<int> status_;
  std::chrono::steady_clock::time_point holdUntil_;
};

}  // namespace tovek::testing
