/*
 * Spawns a child with three pipes and looks after it until it is reaped. The caller's thread
 * writes stamped commands and reads frames, while a second thread drains standard error into a
 * string guarded by a mutex, from which failure() later picks the fatal report. wait() reaps the
 * child, joins that thread and stores the status; once the status is stored, no more signals are
 * sent. The destructor goes through the same wait(), so the thread is joined before the members it
 * uses go away.
 */
#include "tovek/client/helper_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tovek/client/clock.hpp"
#include "tovek/client/fatal_report.hpp"

extern char** environ;

namespace tovek::client {

namespace {

// Inherited entries whose name is in the changes are left out first, so a changed variable appears
// once, with its new value.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> list;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!changes.contains(text.substr(0, text.find('=')))) list.push_back(text);
  }
  for (const auto& [name, value] : changes) list.push_back(name + "=" + value);
  return list;
}

// The pointers borrow the strings' own storage, so the vector must stay alive and unchanged until
// the spawn call has returned. The closing null marks the end of the list for exec.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (auto& text : strings) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// Writes all of `text` without letting a closed pipe raise SIGPIPE in this
// process: the signal is held back for this thread and a pending one taken.
bool writeWithoutSigpipe(int fd, const std::string& text) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was pending before this write belongs to someone else and must not be swallowed
  // below.
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  bool written = true;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      written = false;
      if (errno == EPIPE && !alreadyPending) {
        // The zero timeout takes the signal if it is there and never blocks. It has to be taken
        // before the old mask returns, or it would be delivered then.
        const timespec none{};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
      }
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

}  // namespace

std::string ExitStatus::describe() const {
  if (signal != 0) return "killed by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
  return "exit status " + std::to_string(code);
}

HelperProcess::HelperProcess(HelperOptions options) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 gives descriptors 0 to 2 without the close-on-exec flag, so they survive into the helper
  // while the original pipe ends close at exec.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  // The helper starts with no signal blocked or ignored, whatever this
  // process (which may wait for its own signals through a signalfd) does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<std::string> argStrings{options.program};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<std::string> envStrings = childEnvironment(options.environment);
  auto argv = pointers(argStrings);
  auto envp = pointers(envStrings);
  // A name with a slash is used as a path; only a bare name is searched for.
  const bool search = options.program.find('/') == std::string::npos;
  const int spawned = search ? posix_spawnp(&pid_, options.program.c_str(), &actions, &attributes, argv.data(), envp.data())
                             : posix_spawn(&pid_, options.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  // The child's ends are closed here whether or not the spawn worked. A write end left open in
  // this process would keep the reads on that pipe from ever seeing the end of the stream.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    pid_ = -1;
    // posix_spawn returns its error number instead of setting errno.
    throw std::system_error(spawned, std::generic_category(), "cannot start " + options.program);
  }
  input_ = in[1];
  output_ = out[0];
  reader_ = FrameReader(output_);
  // The thread owns the error pipe's read end and closes it when done. It also holds this object's
  // address, so the object must not move.
  errorThread_ = std::thread([this, fd = err[0], onLine = std::move(options.onErrorLine)] { collectErrors(fd, onLine); });
}

HelperProcess::~HelperProcess() {
  // A stored status means the child is already reaped, and its pid may by now belong to another
  // process.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  closeInput();
  if (output_ >= 0) ::close(output_);
}

void HelperProcess::collectErrors(int fd, std::function<void(const std::string&)> onLine) {
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    {
      // The lock covers the append alone and is released before onLine runs, so the callback may
      // call errorText() and will find its own line there.
      std::lock_guard lock(errorsMutex_);
      errors_.append(buffer, static_cast<std::size_t>(n));
    }
    partial.append(buffer, static_cast<std::size_t>(n));
    // A read can end mid-line: "ab\ncd" yields the line "ab" and keeps "cd" until more text
    // arrives.
    for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
      const std::string line = partial.substr(0, end);
      partial.erase(0, end + 1);
      if (onLine) onLine(line);
    }
  }
  // The last line may come without a line feed and is still reported.
  if (!partial.empty() && onLine) onLine(partial);
  ::close(fd);
}

void HelperProcess::waitReady(Deadline deadline) {
  const auto first = next(deadline);
  if (!first) throw ProtocolError("the helper ended before it was ready");
  if (first->kind() != "ready") throw ProtocolError("the helper's first message is \"" + first->kind() + "\", not \"ready\"");
}

bool HelperProcess::send(const std::string& word, std::int64_t stampUs) {
  return input_ >= 0 && writeWithoutSigpipe(input_, stampedCommand(word, stampUs));
}

std::optional<std::int64_t> HelperProcess::sendNow(const std::string& word) {
  // The stamp is taken before the write, so time spent waiting on a full pipe does not shift it.
  const std::int64_t stamp = rawClockUs();
  if (!send(word, stamp)) return std::nullopt;
  return stamp;
}

void HelperProcess::closeInput() {
  if (input_ >= 0) ::close(input_);
  // Marks the input as closed, so that send() returns false and a second call does nothing.
  input_ = -1;
}

// The first call reaps the child and later ones return the stored status. The output pipe is not
// read here, so a helper blocked on writing frames must be drained first or it will not end.
ExitStatus HelperProcess::wait() {
  if (status_) return *status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  // Joined before the status is stored, so errorText() and failure() are complete once this
  // returns. A process that inherited the helper's standard error can delay it.
  if (errorThread_.joinable()) errorThread_.join();
  status_ = WIFSIGNALED(raw) ? ExitStatus{.code = -1, .signal = WTERMSIG(raw)} : ExitStatus{.code = WEXITSTATUS(raw)};
  return *status_;
}

void HelperProcess::signal(int number) {
  if (!status_) ::kill(pid_, number);
}

std::string HelperProcess::errorText() const {
  std::lock_guard lock(errorsMutex_);
  return errors_;
}

std::optional<std::string> HelperProcess::failure() const {
  std::optional<std::string> found;
  // Works on a copy, so the error thread is not held up during the search.
  const std::string text = errorText();
  std::size_t start = 0;
  for (std::size_t end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A later report replaces an earlier one, so the last one written wins.
    if (auto message = fatalReportMessage(text.substr(start, end - start))) found = message;
  }
  return found;
}

}  // namespace tovek::client
