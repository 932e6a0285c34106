// Command lines read ahead of the session driver by a thread of their own and
// stamped with the host time they arrived: a command waits for the ones
// before it without its stamp growing stale. A termination signal (SIGTERM,
// SIGINT, SIGHUP) arrives as "stop" stamped when it came; a second one ends
// the process as it would by default.
#pragma once

#include <memory>

#include "platform/line_source.hpp"

namespace tovek {

class ReadAheadLines final : public LineSource {
 public:
  // How much may wait unread by the driver before reading pauses.
  static constexpr std::size_t kMaxWaitingBytes = std::size_t{16} << 20;

  // Blocks the termination signals in the calling thread and every thread
  // it starts after: call before any other thread starts.
  static void holdTerminationSignals();

  // Reads `fd`; with `signals`, also takes the held termination signals.
  ReadAheadLines(int fd, bool signals);
  ~ReadAheadLines() override;

  std::optional<InputLine> readLine() override;

 private:
  struct State;
  // Shared with the reading threads, which block in reads that can outlive
  // this object.
  std::shared_ptr<State> state_;
};

}  // namespace tovek
