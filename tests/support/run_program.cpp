/*
 * Finds programs of the build, starts them with piped standard streams and, in runProgram, sees
 * them through to their exit. runProgram gets its child from spawnWithPipes and then serves all
 * three pipes from one poll loop under a deadline. A descriptor variable set to -1 marks a pipe
 * that is finished, and the loop ends once both outputs are.
 */
#include "support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tovek::testing {

std::string builtProgram(const std::string& name) {
  const char* dir = std::getenv("TOVEK_BUILD_DIR");
  if (dir == nullptr) throw std::runtime_error("TOVEK_BUILD_DIR is not set");
  // Programs are all in bin/; the test support's shared library stays in tests/.
  for (const char* sub : {"/bin/", "/tests/"}) {
    const std::string path = std::string(dir) + sub + name;
    // Only an executable file counts, and bin/ wins when both folders hold the name.
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  throw std::runtime_error("no built program " + name);
}

SpawnedChild spawnWithPipes(const std::string& path, const std::vector<std::string>& args,
                            const EnvironmentChanges& env) {
  const StartedChild started = startChild(
      {.program = path,
       .args = args,
       .env = env,
       .descriptors = {{0, PipeToParent{}}, {1, PipeToParent{}}, {2, PipeToParent{}}}});
  // A child that stops reading must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  return {.pid = started.pid, .in = started.pipes.at(0), .out = started.pipes.at(1), .err = started.pipes.at(2)};
}

ProgramResult runProgram(const std::string& path, const ProgramRun& run) {
  const SpawnedChild child = spawnWithPipes(path, run.args, run.env);
  const pid_t pid = child.pid;
  // Feed standard input while draining both outputs, so no pipe fills up.
  ::fcntl(child.in, F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  int inFd = child.in;
  // With nothing to write, closing at once lets a child that reads its input see the end of it.
  if (run.input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  ProgramResult result;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(run.timeoutSeconds * 1000));
  int outFd = child.out, errFd = child.err;
  while (outFd >= 0 || errFd >= 0) {
    // poll skips entries with a negative descriptor, so finished pipes can stay in the array and
    // the indexes keep their meaning: 0 and 1 are the outputs, 2 is the input.
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Past the deadline the child is killed and reading stops; the status then normally comes out
    // as -9, for SIGKILL.
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    ::poll(fds, 3, static_cast<int>(left.count()));
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up may still have data before it, and
      // the end shows as a read of 0, which closes the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        (i == 0 ? outFd : errFd) = -1;
      }
    }
    if (inFd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(inFd, run.input.data() + written, run.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A failed write, for instance because the child closed its input, ends the feeding but not
      // the run; the outputs are still drained.
      if (n < 0 || written == run.input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  if (outFd >= 0) ::close(outFd);
  if (errFd >= 0) ::close(errFd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

}  // namespace tovek::testing
