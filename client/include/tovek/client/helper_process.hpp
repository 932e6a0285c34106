// A helper program started as a child with pipes on its three standard
// streams: commands go to its standard input, frames come from its standard
// output, its standard-error lines are collected as they come.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tovek/client/frame.hpp"

namespace tovek::client {

struct HelperOptions {
  // A path, or a bare name looked up on $PATH.
  std::string program;
  // Without argument 0.
  std::vector<std::string> args;
  // Set in the child's environment on top of this process's.
  std::map<std::string, std::string> environment;
  // Called on a thread of its own with each standard-error line (without its
  // line feed) as it arrives.
  std::function<void(const std::string&)> onErrorLine;
  // In a process group of its own, a terminal's Ctrl-C reaches only the
  // parent, which can then stop the take cleanly.
  bool ownProcessGroup = true;
};

struct ExitStatus {
  int code = -1;   // exit status, or -1 when a signal ended the helper
  int signal = 0;  // the signal that ended it, or 0

  bool succeeded() const { return signal == 0 && code == 0; }
  // "exit status 1", "killed by signal 9 (Killed)".
  std::string describe() const;
};

class HelperProcess {
 public:
  // Starts the helper; throws std::system_error when it cannot be started.
  explicit HelperProcess(HelperOptions options);
  // A helper still running is killed (SIGKILL) and reaped.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next frame on the helper's standard output (see FrameReader::next).
  // Read promptly: a helper whose output pipe is full stalls its take.
  std::optional<Frame> next(Deadline deadline = std::nullopt) { return reader_.next(deadline); }

  // Reads until "ready". Throws ProtocolError when another message comes
  // first or the output ends (the helper refused or died: see errorText and
  // wait), Timeout when the deadline passes.
  void waitReady(Deadline deadline = std::nullopt);

  // Sends "WORD STAMP". False when the helper no longer reads its input.
  bool send(const std::string& word, std::int64_t stampUs);
  // Sends WORD stamped now and returns the stamp (nothing when not sent).
  std::optional<std::int64_t> sendNow(const std::string& word);
  // End of input: a take that has not been stopped is cancelled.
  void closeInput();

  // Waits for the helper to end and for its standard error to close.
  ExitStatus wait();
  // Sends a signal to the helper.
  void signal(int number);

  // All standard-error text so far.
  std::string errorText() const;
  // The message of the helper's fatal report, when it wrote one.
  std::optional<std::string> failure() const;

 private:
  void collectErrors(int fd, std::function<void(const std::string&)> onLine);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  FrameReader reader_{-1};
  std::optional<ExitStatus> status_;
  mutable std::mutex errorsMutex_;
  std::string errors_;
  std::thread errorThread_;
};

}  // namespace tovek::client
