// A private virtual X server for end-to-end tests: it picks a free display
// itself, is ready when the constructor returns, and is stopped by its process
// identifier when the owner goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace tovek::testing {

class Xvfb {
 public:
  // A screen of width × height at depth 24 with Composite, Damage, RandR,
  // MIT-SHM, Render and XFixes, plus `extraArguments` (e.g. "-extension",
  // "MIT-SHM"). Throws when the server does not come up within 10 s.
  Xvfb(int width, int height, std::vector<std::string> extraArguments = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", for $DISPLAY.
  const std::string& display() const { return display_; }
  // Kills the server now (SIGKILL) and reaps it.
  void kill();
  // Runs an X client found on $PATH against this server.
  ProgramResult client(const std::string& program, const std::vector<std::string>& args) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace tovek::testing
