// SIGINT, SIGTERM and SIGUSR1 taken as readable events on a descriptor, so
// that the main loop stamps each one when it wakes for it. Made before any
// thread starts, so that every thread leaves these signals to it.
#pragma once

#include <signal.h>

#include <optional>

namespace tovek::record {

class SignalInbox {
 public:
  SignalInbox();
  ~SignalInbox();
  SignalInbox(const SignalInbox&) = delete;
  SignalInbox& operator=(const SignalInbox&) = delete;

  int fd() const { return fd_; }
  // The next signal that arrived, if any.
  std::optional<int> take();

 private:
  int fd_ = -1;
  sigset_t previous_{};
};

}  // namespace tovek::record
