// The capture program's top level: the version answer, the choice of mode,
// and the one place where an error that ends the run is reported.
#pragma once

#include <string>
#include <vector>

#include "pipeline/process.hpp"
#include "platform/capture.hpp"

namespace tovek {

struct CaptureServices {
  Process process;
  CapturePlatform& capture;
};

struct EncodedCapture {
  // Runs the whole program on the arguments without argument 0 and returns
  // the exit status of a normal end; an error ends the process with the
  // fatal report and status 1.
  static int main(const std::vector<std::string>& args, CaptureServices& services);
};

}  // namespace tovek
