// Pictures made at test time with ImageMagick's convert.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace tovek::recognition::testing {

// The full path of `name` on PATH.
inline std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error(name + " is not installed");
}

// The bytes convert writes for `args` (the last one names the output, e.g.
// "png:-"), with `input` on its standard input.
inline std::string magick(const std::vector<std::string>& args, const std::string& input = "") {
  const tovek::testing::ProgramResult result =
      tovek::testing::runProgram(onPath("convert"), {.args = args, .input = input});
  if (result.status != 0 || result.out.empty()) {
    throw std::runtime_error("convert failed: " + result.err);
  }
  return result.out;
}

}  // namespace tovek::recognition::testing
