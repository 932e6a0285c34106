#include "frontend/encoded_capture.hpp"

#include "frontend/command_line.hpp"
#include "pipeline/capture_error.hpp"

namespace tovek {

namespace {

void requireScreenRecording(CapturePlatform& capture) {
  if (!capture.preflightScreenCaptureAccess()) {
    throw CaptureError("Screen Recording permission unavailable; no permission requested");
  }
}

}  // namespace

int EncodedCapture::main(const std::vector<std::string>& args, CaptureServices& services) {
  if (args == std::vector<std::string>{"--version"}) {
    const std::string line = kVersionLine + "\n";
    writeAll(services.process.out, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    return 0;
  }
  try {
    services.capture.mainDisplayID();
    if (isWindowMode(args)) {
      checkWindowArguments({args.begin() + 2, args.end()});
    } else {
      checkDisplayArguments(args);
    }
    requireScreenRecording(services.capture);
    throw CaptureError("Capture is not available in this build yet");
  } catch (const std::exception& error) {
    services.process.fail(error);
  }
}

}  // namespace tovek
