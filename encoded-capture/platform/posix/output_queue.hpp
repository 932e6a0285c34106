// Standard output through a thread of its own: frames queue here and are
// written in order, so that a parent that reads slowly holds up nothing but
// this queue: capture, ticks and commands go on.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "base/errors.hpp"

namespace tovek {

class OutputQueue {
 public:
  // How much may wait for the parent: several seconds of video at the
  // highest bit rate, over a minute at common ones.
  static constexpr std::size_t kMaxWaitingBytes = std::size_t{64} << 20;

  explicit OutputQueue(int fd);
  // Stops the writer; what still waits is dropped.
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Queues one frame. Raises "Standard output is not being read" when more
  // than kMaxWaitingBytes would wait, and the error a write met.
  void send(std::vector<std::uint8_t> frame);
  // Waits until every queued frame is written or `timeout` passed; the
  // write error, or "Standard output is not being read" on time-out.
  std::optional<std::exception_ptr> finish(std::chrono::milliseconds timeout);

 private:
  struct State;
  // Shared with the writer thread, which a parent that never reads can hold
  // in its write past this object's end.
  std::shared_ptr<State> state_;
};

}  // namespace tovek
