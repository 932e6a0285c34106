// Sound from PipeWire on a thread of its own: one capture stream per source
// (the default sink's monitor for the desktop, the default source for the
// microphone), each buffer handed on with the host time of its first sample.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <spa/utils/hook.h>

struct pw_thread_loop;
struct pw_context;
struct pw_core;

namespace tovek::record {

enum class SoundSource { desktop, microphone };

// No PipeWire server could be reached.
struct SoundUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class PipeWireSound {
 public:
  // Called on PipeWire's thread: `frames` interleaved float frames of source
  // number `index`, the first captured at `firstHostUs` (CLOCK_MONOTONIC_RAW).
  using OnBuffer = std::function<void(int index, double firstHostUs, const float* samples, std::int64_t frames)>;
  // Called on PipeWire's thread with a line for the user.
  using OnProblem = std::function<void(const std::string&)>;

  // Starts capturing; throws SoundUnavailable.
  PipeWireSound(const std::vector<SoundSource>& sources, int rate, int channels, OnBuffer onBuffer, OnProblem onProblem);
  // Stops the thread; no callback runs after it.
  ~PipeWireSound();
  PipeWireSound(const PipeWireSound&) = delete;
  PipeWireSound& operator=(const PipeWireSound&) = delete;

  struct Stream;
  // For PipeWire's callbacks.
  void deliver(int index, double firstHostUs, const float* samples, std::int64_t frames);
  void report(const std::string& line);
  // Source `index` has ended in an error, already reported.
  bool failed(int index) const;

 private:
  void start(const std::vector<SoundSource>& sources, int rate, int channels);
  void close();

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  spa_hook coreListener_{};
  std::vector<std::unique_ptr<Stream>> streams_;
  OnBuffer onBuffer_;
  OnProblem onProblem_;
};

// "the desktop's sound", "the microphone".
std::string describe(SoundSource source);

}  // namespace tovek::record
