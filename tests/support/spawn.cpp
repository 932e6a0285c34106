/*
 * Builds what posix_spawn needs from a ChildProgram and starts it. startChild finds the program,
 * opens the descriptors with close-on-exec set, lists dup2 actions that put them at the child's
 * numbers, and passes fresh signal settings and a merged environment. Two ClosedOnExit owners hold
 * the descriptors meanwhile: the child's side is closed here on return, started or not, while the
 * parent's side goes to the caller only after a successful start.
 */
#include "support/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace tovek::testing {

namespace {

std::vector<std::string> childEnvironment(const EnvironmentChanges& env) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    // Splits at the first equals sign, so A=b=c gives A the value b=c.
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> list;
  for (const auto& [name, value] : vars) list.push_back(name + "=" + value);
  return list;
}

std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> list;
  // These pointers reach into `strings`, which must stay alive and unchanged while the list is
  // used.
  for (auto& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

// Descriptors closed when it goes, so a failed start leaks none.
struct ClosedOnExit {
  std::vector<int> fds;
  ~ClosedOnExit() {
    for (const int fd : fds) ::close(fd);
  }
};

int openFor(const std::string& path, int flags, ClosedOnExit& owner) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  owner.fds.push_back(fd);
  return fd;
}

}  // namespace

std::string installedProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  // With PATH as /usr/bin:/bin the rounds cover 0 to 8 and 9 to 13, then start is 14 and the loop
  // ends. An empty entry is skipped.
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error("no installed program " + name);
}

StartedChild startChild(const ChildProgram& child) {
  const std::string path =
      child.program.find('/') == std::string::npos ? installedProgram(child.program) : child.program;
  // Closing these on return matters for end of file: a reader of the pipe would wait forever if
  // this process kept a write end.
  ClosedOnExit childEnds;   // this process's copies of what the child gets
  ClosedOnExit parentEnds;  // handed to the caller once the child runs
  std::map<std::string, int> files;
  std::vector<std::pair<int, int>> wired;  // this process's descriptor, the child's number
  StartedChild started;
  for (const auto& [number, wiring] : child.descriptors) {
    const bool childReads = number == 0;
    int source = -1;
    if (std::holds_alternative<PipeToParent>(wiring)) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      // ends[0] is the read end: for descriptor 1 the child gets ends[1] and the parent keeps
      // ends[0].
      source = ends[childReads ? 0 : 1];
      childEnds.fds.push_back(source);
      parentEnds.fds.push_back(ends[childReads ? 1 : 0]);
      started.pipes[number] = parentEnds.fds.back();
    } else if (std::holds_alternative<DevNull>(wiring)) {
      source = openFor("/dev/null", childReads ? O_RDONLY : O_WRONLY, childEnds);
    } else {
      const std::string& file = std::get<OutputFile>(wiring).path;
      const auto [it, fresh] = files.try_emplace(file, -1);
      if (fresh) it->second = openFor(file, O_WRONLY | O_CREAT | O_TRUNC, childEnds);
      source = it->second;
    }
    wired.emplace_back(source, number);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves close-on-exec off at the child's number, so that copy survives the exec while the
  // original closes there.
  for (const auto& [source, number] : wired) posix_spawn_file_actions_adddup2(&actions, source, number);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Argument 0 is the name as asked for, even when `path` was found through $PATH.
  std::vector<std::string> args{child.program};
  args.insert(args.end(), child.args.begin(), child.args.end());
  std::vector<std::string> env = childEnvironment(child.env);
  const int spawned = posix_spawn(&started.pid, path.c_str(), &actions, &attributes, nullTerminated(args).data(),
                                  nullTerminated(env).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself, not through errno.
  if (spawned != 0) throw std::runtime_error("cannot start " + child.program + ": " + std::strerror(spawned));
  // Emptying the list hands these descriptors to the caller; otherwise the destructor would close
  // them on return.
  parentEnds.fds.clear();
  return started;
}

}  // namespace tovek::testing
