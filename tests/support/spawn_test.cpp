// Children of the spawn helper start as from a shell, whatever signals the
// test process itself ignores or blocks, with each descriptor wired as asked.
#include "support/spawn.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run_program.hpp"

namespace tovek::testing {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A signal mask from /proc/PID/status, e.g. the line "SigIgn:\t0000000000001000".
std::uint64_t maskOf(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
  }
  throw std::runtime_error("no " + name + " in the child's status");
}

// glibc's spawn leaves its own two signals below SIGRTMIN ignored in every
// child; what a test process does to signals shows in the ones before them.
std::uint64_t standardSignals(std::uint64_t mask) { return mask & ((std::uint64_t{1} << 31) - 1); }

std::string readToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(got));
  ::close(fd);
  return text;
}

// One way the test support wires a child: the shell script writes the
// child's /proc status, then "end", to the descriptor `reportOn`.
struct WiringCase {
  std::string name;
  std::string script;
  std::map<int, Wiring> descriptors;
  int reportOn;
};

class SpawnedChildren : public ::testing::TestWithParam<WiringCase> {
 protected:
  // As every test process does after its first spawn, and one signal blocked.
  void SetUp() override {
    ignoredBefore_ = ::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore_);
  }
  void TearDown() override {
    ::pthread_sigmask(SIG_SETMASK, &maskBefore_, nullptr);
    ::signal(SIGPIPE, ignoredBefore_);
  }

 private:
  sighandler_t ignoredBefore_ = SIG_DFL;
  sigset_t maskBefore_{};
};

TEST_P(SpawnedChildren, StartWithDefaultSignalDispositions) {
  const WiringCase& wiring = GetParam();
  const StartedChild child =
      startChild({.program = "sh", .args = {"-c", wiring.script}, .descriptors = wiring.descriptors});
  std::string report;
  for (const auto& [number, fd] : child.pipes) {
    if (number == wiring.reportOn) {
      report = readToEnd(fd);
    } else {
      ::close(fd);
    }
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  if (const auto* log = std::get_if<OutputFile>(&wiring.descriptors.at(wiring.reportOn))) {
    std::ifstream file(log->path);
    report.assign(std::istreambuf_iterator<char>(file), {});
    ::unlink(log->path.c_str());
  }
  // Both outputs in one log: "end" follows the status instead of overwriting its start.
  EXPECT_THAT(report, StartsWith("Name:"));
  EXPECT_THAT(report, EndsWith("end\n"));
  EXPECT_EQ(standardSignals(maskOf(report, "SigIgn")), 0u);
  EXPECT_EQ(maskOf(report, "SigBlk"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWiring, SpawnedChildren,
    ::testing::Values(
        // runProgram and spawnWithPipes.
        WiringCase{"pipes", "cat /proc/self/status; echo end",
                   {{0, PipeToParent{}}, {1, PipeToParent{}}, {2, PipeToParent{}}}, 1},
        // Xvfb's ready pipe.
        WiringCase{"descriptor_3", "cat /proc/self/status >&3; echo end >&3",
                   {{1, DevNull{}}, {2, DevNull{}}, {3, PipeToParent{}}}, 3},
        // A Wayland service's log.
        WiringCase{"log_file", "cat /proc/self/status; echo end >&2",
                   {{0, DevNull{}},
                    {1, OutputFile{::testing::TempDir() + "spawned-child.log"}},
                    {2, OutputFile{::testing::TempDir() + "spawned-child.log"}}},
                   1}),
    [](const auto& row) { return row.param.name; });

TEST(StartChild, ChangesTheEnvironment) {
  ::setenv("TOVEK_SPAWN_UNSET", "inherited", 1);
  const ProgramResult r = runProgram(installedProgram("sh"),
                                     {.args = {"-c", "echo ${TOVEK_SPAWN_SET-none} ${TOVEK_SPAWN_UNSET-none}"},
                                      .env = {{"TOVEK_SPAWN_SET", "given"}, {"TOVEK_SPAWN_UNSET", std::nullopt}}});
  ::unsetenv("TOVEK_SPAWN_UNSET");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "given none\n");
}

TEST(StartChild, SaysWhatCannotStart) {
  const struct {
    ChildProgram child;
    std::string error;
  } cases[] = {
      {{.program = "tovek-no-such-program"}, "no installed program tovek-no-such-program"},
      {{.program = "/nonexistent/tovek"}, "cannot start /nonexistent/tovek"},
      {{.program = "true", .descriptors = {{1, OutputFile{"/nonexistent/child.log"}}}},
       "cannot open /nonexistent/child.log"},
  };
  for (const auto& c : cases) {
    try {
      startChild(c.child);
      ADD_FAILURE() << c.child.program << " started";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
  }
}

}  // namespace
}  // namespace tovek::testing
