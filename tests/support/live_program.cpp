/*
 * Keeps a child process running while the test thread talks to it. The constructor starts the
 * child with three pipes and one reader thread per output; the readers append to out_ and err_
 * under mutex_, and frames() and err() take copies under the same lock. wait() reaps the child
 * once, joins both readers and stores the status, so output read after it is complete. send(),
 * closeInput() and wait() use in_ and status_ without a lock, so one thread should own the object.
 */
#include "support/live_program.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

#include "support/run_program.hpp"

namespace tovek::testing {

std::int64_t rawClockUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  // 2 s and 3,500,000 ns give 2,003,500; a remainder under a microsecond is dropped.
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

LiveProgram::LiveProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  std::map<std::string, std::optional<std::string>> changes(env.begin(), env.end());
  const SpawnedChild child = spawnWithPipes(path, args, changes);
  pid_ = child.pid;
  in_ = child.in;
  outReader_ = std::thread([this, fd = child.out] { drain(fd, out_); });
  errReader_ = std::thread([this, fd = child.err] { drain(fd, err_); });
}

LiveProgram::~LiveProgram() {
  // An empty status_ means the child has not been reaped, so pid_ still names it and can be
  // signalled.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  closeInput();
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

void LiveProgram::drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    std::chrono::steady_clock::time_point holdUntil;
    {
      std::lock_guard lock(mutex_);
      holdUntil = holdUntil_;
    }
    // Sleeps outside the lock, so frames() and err() stay usable during a stall. The default
    // holdUntil_ is the clock's epoch, which causes no delay.
    std::this_thread::sleep_until(holdUntil);
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    into.append(buffer, static_cast<std::size_t>(n));
    arrived_.notify_all();
  }
  ::close(fd);
}

void LiveProgram::send(const std::string& line) {
  const std::string text = line + "\n";
  if (in_ >= 0) (void)!::write(in_, text.data(), text.size());
}

std::int64_t LiveProgram::command(const std::string& word, std::int64_t offsetUs) {
  const std::int64_t stamp = rawClockUs() + offsetUs;
  send(word + " " + std::to_string(stamp));
  return stamp;
}

void LiveProgram::stopReadingFor(std::chrono::milliseconds span) {
  std::lock_guard lock(mutex_);
  holdUntil_ = std::chrono::steady_clock::now() + span;
}

void LiveProgram::closeInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool LiveProgram::waitFor(const std::string& kind, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const auto& frame : frames()) {
      if (frame.header["kind"] == kind) return true;
    }
    std::unique_lock lock(mutex_);
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  }
}

int LiveProgram::wait(std::chrono::milliseconds timeout) {
  if (status_) return *status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Exit code 3 is stored as 3, death by SIGKILL as -9.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  return *status_;
}

std::vector<Frame> LiveProgram::frames() const {
  std::string copy;
  {
    std::lock_guard lock(mutex_);
    // Parsing works on a copy, so the readers can go on appending meanwhile.
    copy = out_;
  }
  return parseFrames(copy, true);
}

std::string LiveProgram::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

}  // namespace tovek::testing
