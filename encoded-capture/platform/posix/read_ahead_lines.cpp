/*
 * Reads input lines ahead on a detached thread and hands them to readLine through a bounded queue,
 * each with the host time taken just after it was read. An optional second thread turns the first
 * termination signal into a stop line in the same queue. holdTerminationSignals must run before
 * other threads start, because a new thread inherits the signal mask and sigwait needs these
 * signals blocked. The threads share ownership of the state, so a blocked read may outlast the
 * object.
 */
#include "platform/posix/read_ahead_lines.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "platform/posix/clock.hpp"
#include "platform/posix/fd_line_source.hpp"

namespace tovek {

namespace {

sigset_t terminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

struct EndOfInput {};

}  // namespace

struct ReadAheadLines::State {
  using Entry = std::variant<InputLine, EndOfInput, std::exception_ptr>;

  void push(Entry entry, std::size_t bytes) {
    std::unique_lock lock(mutex);
    // An empty queue takes an entry of whatever size, so one larger than the limit does not wait
    // for ever.
    changed.wait(lock, [&] { return waitingBytes + bytes <= kMaxWaitingBytes || entries.empty(); });
    waitingBytes += bytes;
    entries.push_back(std::move(entry));
    changed.notify_all();
  }

  void readLines(int fd) {
    FdLineSource lines(fd);
    try {
      while (auto line = lines.readLine()) {
        // Taken first, because the next line moves the text away.
        const std::size_t bytes = line->size();
        push(InputLine{std::move(*line), hostUs()}, bytes);
      }
      push(EndOfInput{}, 0);
    } catch (...) {
      push(std::current_exception(), 0);
    }
  }

  void takeSignals() {
    const sigset_t set = terminationSignals();
    int signal = 0;
    if (sigwait(&set, &signal) != 0) return;
    // At host time 5000 the text is "stop 5000", and it queues behind the lines already waiting.
    push(InputLine{"stop " + std::to_string(hostUs()), hostUs()}, 0);
    // From now on a termination signal does what it does by default.
    for (int each : {SIGTERM, SIGINT, SIGHUP}) std::signal(each, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // Keeps alive the thread that has just unblocked the signals, so that a later one can be
    // delivered here while threads with the inherited mask still block it.
    for (;;) pause();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Entry> entries;
  std::size_t waitingBytes = 0;
};

void ReadAheadLines::holdTerminationSignals() {
  const sigset_t set = terminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ReadAheadLines::ReadAheadLines(int fd, bool signals) : state_(std::make_shared<State>()) {
  std::thread([state = state_, fd] { state->readLines(fd); }).detach();
  if (signals) std::thread([state = state_] { state->takeSignals(); }).detach();
}

ReadAheadLines::~ReadAheadLines() = default;

std::optional<InputLine> ReadAheadLines::readLine() {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  state.changed.wait(lock, [&state] { return !state.entries.empty(); });
  State::Entry entry = std::move(state.entries.front());
  // The end and errors stay, so that every later read sees them too.
  if (std::holds_alternative<InputLine>(entry)) {
    state.entries.pop_front();
    state.waitingBytes -= std::get<InputLine>(entry).text.size();
    state.changed.notify_all();
    return std::get<InputLine>(std::move(entry));
  }
  // The move above can leave a null exception pointer at the front; copying the entry back lets
  // the next read rethrow the same error.
  state.entries.front() = entry;
  if (auto* failure = std::get_if<std::exception_ptr>(&entry)) std::rethrow_exception(*failure);
  return std::nullopt;
}

}  // namespace tovek
