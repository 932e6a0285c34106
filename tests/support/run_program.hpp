// Runs a built program as a child process with given arguments, environment
// and standard input, and collects what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/spawn.hpp"

namespace tovek::testing {

struct ProgramResult {
  int status = -1;  // exit status, or -signal when a signal ended it
  std::string out;
  std::string err;
};

struct ProgramRun {
  std::vector<std::string> args;  // without argument 0
  std::string input;              // written, then closed
  EnvironmentChanges env;
  double timeoutSeconds = 60;
};

ProgramResult runProgram(const std::string& path, const ProgramRun& run);

// A child started with pipes on its three standard streams; the parent's ends.
struct SpawnedChild {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts `path` with `args` (without argument 0) and this process's
// environment changed by `env`.
SpawnedChild spawnWithPipes(const std::string& path, const std::vector<std::string>& args,
                            const EnvironmentChanges& env);

// A program of this build by name, e.g. "tovek-encoded-capture".
std::string builtProgram(const std::string& name);

}  // namespace tovek::testing
