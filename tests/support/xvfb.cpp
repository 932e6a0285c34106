/*
 * Runs an Xvfb server as a child process for as long as the object lives. The constructor starts
 * it, then blocks until the server has written its display number to a pipe, so clients run
 * afterwards can connect at once. Shutdown asks with SIGTERM first and falls back to kill(), and
 * pid_ tells whether there is still a child to stop.
 */
#include "support/xvfb.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace tovek::testing {

namespace {

// Reads the display number Xvfb writes once it accepts connections.
std::string readDisplayNumber(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    // The 10 s cover the whole loop, not each read. The time left is tested first because poll()
    // takes a negative timeout as no timeout.
    if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0) return {};
    char chunk[32];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return {};
    text.append(chunk, std::size_t(got));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

Xvfb::Xvfb(int width, int height, std::vector<std::string> extraArguments) {
  // -noreset: the server would otherwise reset, root background and all,
  // whenever its last client (say xsetroot) disconnects.
  std::vector<std::string> args{"-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0",
                                std::to_string(width) + "x" + std::to_string(height) + "x24"};
  for (const char* extension : {"Composite", "DAMAGE", "RANDR", "MIT-SHM", "RENDER", "XFIXES"}) {
    args.insert(args.end(), {"+extension", extension});
  }
  args.insert(args.end(), extraArguments.begin(), extraArguments.end());
  // Descriptor 3 here must match the number given to "-displayfd" above.
  const StartedChild server = startChild(
      {.program = "Xvfb", .args = args, .descriptors = {{1, DevNull{}}, {2, DevNull{}}, {3, PipeToParent{}}}});
  pid_ = server.pid;
  const int ready = server.pipes.at(3);
  const std::string number = readDisplayNumber(ready);
  ::close(ready);
  // A constructor that throws gets no destructor call, so the child is stopped and reaped here.
  if (number.empty()) {
    kill();
    throw std::runtime_error("Xvfb did not come up");
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  // A terminated server removes its socket and lock file; a stuck one is killed.
  ::kill(pid_, SIGTERM);
  // 200 waits of 10 ms give the server about 2 s.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    ::usleep(10'000);
  }
  kill();
}

void Xvfb::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // Makes a second kill() and the destructor do nothing, so neither signals a process identifier
  // since reused.
  pid_ = -1;
}

ProgramResult Xvfb::client(const std::string& program, const std::vector<std::string>& args) const {
  return runProgram(installedProgram(program), {.args = args, .env = {{"DISPLAY", display_}}, .timeoutSeconds = 20});
}

}  // namespace tovek::testing
