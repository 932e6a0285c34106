// Entry of tovek-encoded-capture.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "frontend/command_line.hpp"
#include "frontend/encoded_capture.hpp"
#include "base/errors.hpp"
#include "base/process.hpp"
#include "platform/posix/clock.hpp"
#include "platform/posix/output_queue.hpp"
#include "platform/posix/read_ahead_lines.hpp"
#include "platform/posix/serial_queue.hpp"
#include "platform/posix/standard_streams.hpp"
#include "platform/posix/thread_timer.hpp"
#include "platform/wayland/backend_choice.hpp"
#include "platform/wayland/portal_capture_platform.hpp"
#include "platform/wayland/recording_request.hpp"
#include "platform/x11/x11_capture_platform.hpp"
#include "platform/x264/x264_compression.hpp"

namespace {

// How long the end of a run waits for the parent to take the video.
constexpr std::chrono::seconds kDrainTime{5};

// The backend is chosen once, before the command line's checks ask the
// platform anything; on the portal a run uses the grant of its mode's kind.
std::unique_ptr<tovek::CapturePlatform> capturePlatform(tovek::CaptureBackend backend, bool windowMode) {
  if (backend == tovek::CaptureBackend::x11) return std::make_unique<tovek::X11CapturePlatform>();
  const tovek::PortalSource source = windowMode ? tovek::PortalSource::window : tovek::PortalSource::monitor;
  return std::make_unique<tovek::PortalCapturePlatform>(source, tovek::RestoreTokenStore::forUser(std::getenv, source));
}

// The permission requests, with the kind of source each grants.
std::optional<tovek::PortalSource> permissionRequest(int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  if (std::string(argv[1]) == "--request-screen-recording") return tovek::PortalSource::monitor;
  if (std::string(argv[1]) == "--request-window-recording") return tovek::PortalSource::window;
  return std::nullopt;
}

// Asks for the permission of `source`'s kind. Runs before the termination
// signals are held for a take, so that a request waiting on the desktop's
// dialog ends on the first SIGTERM or Ctrl-C.
int requestPermission(tovek::PortalSource source) {
  const tovek::Process process{.clock = tovek::hostUs};
  try {
    if (tovek::chooseCaptureBackend(std::getenv) == tovek::CaptureBackend::portal) {
      tovek::requestRecording(source, tovek::RestoreTokenStore::forUser(std::getenv, source));
      return 0;
    }
    // An X server asks no permission: a connection is all it takes.
    if (tovek::X11CapturePlatform().preflightScreenCaptureAccess()) return 0;
    throw std::runtime_error("cannot connect to the X server");
  } catch (const std::invalid_argument& error) {
    process.fail(tovek::CaptureError(error.what()));
  } catch (const std::exception& error) {
    process.fail(tovek::CaptureError(std::string("Screen Recording permission not granted: ") + error.what()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A descriptor 0 to 2 left closed would be reused by the next one opened,
  // and the video could go into the X connection.
  if (const char* closed = tovek::closedStandardStream()) {
    const std::string line = "encoded-capture: standard " + std::string(closed) + " is not open\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    return 1;
  }
  // A parent that closes our standard output must see a write error reported,
  // not a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  if (const auto source = permissionRequest(argc, argv)) return requestPermission(*source);
  tovek::ReadAheadLines::holdTerminationSignals();
  tovek::OutputQueue output(STDOUT_FILENO);
  tovek::ReadAheadLines input(STDIN_FILENO, true);
  tovek::Process process{
      .clock = tovek::hostUs,
      .exit = [&output](int status) {
        output.finish(kDrainTime);
        std::_Exit(status);
      },
      .sendOut = [&output](std::vector<std::uint8_t> frame) { output.send(std::move(frame)); },
  };
  std::unique_ptr<tovek::CapturePlatform> capture;
  try {
    capture = capturePlatform(tovek::chooseCaptureBackend(std::getenv), tovek::isWindowMode({argv + 1, argv + argc}));
  } catch (const std::invalid_argument& error) {
    process.fail(tovek::CaptureError(error.what()));
  } catch (const std::exception& error) {
    process.fail(tovek::CaptureError(std::string("Screen Recording permission not granted: ") + error.what()));
  }
  tovek::X264Compression compression;
  tovek::ThreadTimerFactory timers;
  tovek::CaptureServices services{
      .process = process,
      .capture = *capture,
      .compression = compression,
      .timers = timers,
      .input = input,
      .makeQueue = [] { return std::make_unique<tovek::SerialQueue>("tovek.encoded-capture"); },
      .parentProcessID = [] { return static_cast<std::int32_t>(::getppid()); },
      .wait = [](std::chrono::microseconds span) { std::this_thread::sleep_for(span); },
  };
  const int status = tovek::EncodedCapture::main({argv + 1, argv + argc}, services);
  if (const auto failure = output.finish(kDrainTime)) {
    try {
      std::rethrow_exception(*failure);
    } catch (const std::exception& error) {
      process.fail(error);
    }
  }
  return status;
}
