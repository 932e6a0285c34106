// A Process whose streams land in memory files and whose exit throws, so that
// tests can read every frame and line and see where the process would end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/process.hpp"
#include "transport_video.hpp"

namespace tovek::testing {

struct ProcessExit {
  int status;
};

using Frame = TransportFrame;

// Splits a byte stream into transport frames; fails the test on a torn frame
// unless `stillArriving`, when an incomplete last frame is left out.
std::vector<Frame> parseFrames(const std::string& bytes, bool stillArriving = false);

class CapturedProcess {
 public:
  CapturedProcess();
  ~CapturedProcess();
  CapturedProcess(const CapturedProcess&) = delete;
  CapturedProcess& operator=(const CapturedProcess&) = delete;

  // A Process writing here, reading `clockUs`, and throwing ProcessExit.
  Process process();
  std::string out() const;
  std::string err() const;
  std::vector<Frame> frames() const { return parseFrames(out()); }
  std::vector<std::string> errLines() const;

  std::int64_t clockUs = 0;

 private:
  int out_;
  int err_;
};

}  // namespace tovek::testing
