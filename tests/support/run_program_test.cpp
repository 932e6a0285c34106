// Children of the spawn helper start as from a shell, whatever signals the
// test process itself ignores or blocks.
#include <signal.h>

#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/run_program.hpp"

namespace tovek::testing {
namespace {

// A signal mask from /proc/PID/status, e.g. the line "SigIgn:\t0000000000001000".
std::uint64_t maskOf(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  }
  throw std::runtime_error("no " + name + " in the child's status");
}

TEST(SpawnedChildren, StartWithDefaultSignalDispositions) {
  // As every test process does after its first spawn, and one signal blocked.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &before);
  const ProgramResult r = runProgram(installedProgram("cat"), {.args = {"/proc/self/status"}});
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(maskOf(r.out, "SigIgn") & (std::uint64_t{1} << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(maskOf(r.out, "SigBlk"), 0u);
}

}  // namespace
}  // namespace tovek::testing
