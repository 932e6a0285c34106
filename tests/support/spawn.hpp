// Starts a child process as from a shell: every signal at its default and
// none blocked, whatever this test process ignores or blocks, with each of
// its descriptors wired as asked.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovek::testing {

// Changes to this process's environment; nullopt unsets.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A pipe; the parent gets the other end. The child reads descriptor 0 and
// writes every other one.
struct PipeToParent {};
// /dev/null, read on descriptor 0 and written on every other one.
struct DevNull {};
// A file created or emptied. Descriptors given the same path share one
// offset, so stdout and stderr of one log do not overwrite each other.
struct OutputFile {
  std::string path;
};
using Wiring = std::variant<PipeToParent, DevNull, OutputFile>;

struct ChildProgram {
  std::string program;                // a path, or a name looked up on $PATH
  std::vector<std::string> args;      // without argument 0
  EnvironmentChanges env;
  std::map<int, Wiring> descriptors;  // by the child's number; the others as inherited
};

struct StartedChild {
  pid_t pid = -1;
  std::map<int, int> pipes;  // the parent's end, by the child's number
};

// Throws when the program is not found or cannot be started.
StartedChild startChild(const ChildProgram& child);

// An installed program found through $PATH, e.g. "ffmpeg".
std::string installedProgram(const std::string& name);

}  // namespace tovek::testing
