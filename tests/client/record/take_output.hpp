// Where a test's tovek-record writes: take.mp4 in a scratch folder of its
// own, both removed at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratch.hpp"

namespace tovek::testing {

struct TakeOutput {
  TakeOutput() {
    std::string pattern = scratchPattern("tovek-record-XXXXXX");
    dir = ::mkdtemp(pattern.data());
    path = dir + "/take.mp4";
  }
  ~TakeOutput() {
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
  }
  TakeOutput(const TakeOutput&) = delete;
  TakeOutput& operator=(const TakeOutput&) = delete;
  bool exists() const {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
  }
  std::string dir, path;
};

}  // namespace tovek::testing
