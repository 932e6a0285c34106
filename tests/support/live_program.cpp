#include "support/live_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace tovek::testing {

std::int64_t rawClockUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

LiveProgram::LiveProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) vars[name] = value;
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : vars) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) throw std::runtime_error("spawn failed: " + path);
  ::signal(SIGPIPE, SIG_IGN);
  in_ = in[1];
  outReader_ = std::thread([this, fd = out[0]] { drain(fd, out_); });
  errReader_ = std::thread([this, fd = err[0]] { drain(fd, err_); });
}

LiveProgram::~LiveProgram() {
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
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  return *status_;
}

std::vector<Frame> LiveProgram::frames() const {
  std::string copy;
  {
    std::lock_guard lock(mutex_);
    copy = out_;
  }
  return parseFrames(copy, true);
}

std::string LiveProgram::err() const {
  std::lock_guard lock(mutex_);
  return err_;
}

}  // namespace tovek::testing
