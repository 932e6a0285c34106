// Entry of tovek-record.
#include <libgen.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "console.hpp"
#include "options.hpp"
#include "recording.hpp"
#include "session.hpp"
#include "signal_inbox.hpp"
#include "target_size.hpp"

namespace {

using namespace tovek::record;

// Screen content needs few bits; 0.08 of a bit per pixel and frame gives
// 2.2 Mb/s at 1280 × 720 and 5 Mb/s at 1920 × 1080, 30 fps.
std::int64_t bitrateFor(const Size& size, std::int64_t fps) {
  // The clamp applies to this derived rate; a --bitrate value is passed on as given. For example,
  // 320 × 240 at 10 fps gives 0.08 × 768,000 = 61,440, which is raised to 100,000.
  const double rate = 0.08 * static_cast<double>(size.width * size.height * fps);
  return std::clamp<std::int64_t>(std::llround(rate), 100'000, 100'000'000);
}

// to_chars writes the shortest text that reads back as the same double, with a point whatever the
// locale: 64.0 gives "64" and 10.5 gives "10.5". It adds no terminating null, so the string is
// built from the start and end pointers.
std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return {text, result.ptr};
}

// $TOVEK_ENCODED_CAPTURE, else the helper beside this program, else $PATH.
std::string helperPath() {
  // A variable set to the empty string counts as unset.
  if (const char* chosen = std::getenv("TOVEK_ENCODED_CAPTURE"); chosen != nullptr && *chosen != '\0') return chosen;
  char self[4096];
  // readlink does not terminate the text, so one byte of the buffer is held back for the null
  // added below. dirname needs that null and may write into the buffer.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    const std::string beside = std::string(::dirname(self)) + "/tovek-encoded-capture";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "tovek-encoded-capture";
}

// With no target options, 1280 × 720 at 30 fps gives "--encoded-capture-v1 1 1280 720 30 2211840".
// The window branch has no place for a rectangle because parseOptions refuses --window together
// with --rect.
std::vector<std::string> helperArguments(const Options& options, const Size& size, std::int64_t bitrate) {
  const std::vector<std::string> common = {std::to_string(size.width), std::to_string(size.height),
                                           std::to_string(options.fps), std::to_string(bitrate)};
  std::vector<std::string> args = {"--encoded-capture-v1"};
  if (options.window) {
    args.insert(args.end(), {"--window", std::to_string(*options.window)});
    args.insert(args.end(), common.begin(), common.end());
    return args;
  }
  args.push_back(std::to_string(options.display.value_or(1)));
  args.insert(args.end(), common.begin(), common.end());
  if (const auto& rect = options.rect) {
    args.insert(args.end(), {"--source-rect", number(rect->x), number(rect->y), number(rect->width), number(rect->height)});
  }
  // This program has no window of its own for the helper to leave out.
  args.push_back("--test-allow-unmatched-parent");
  return args;
}

std::string describe(const Options& options, const Size& size, std::int64_t bitrate) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f Mb/s", static_cast<double>(bitrate) / 1e6);
  const std::string what = options.window ? "window " + std::to_string(*options.window)
                                          : "display " + std::to_string(options.display.value_or(1)) +
                                                (options.rect ? " (a rectangle)" : "");
  return what + " at " + std::to_string(size.width) + "x" + std::to_string(size.height) + ", " +
         std::to_string(options.fps) + " fps, " + rate;
}

// dirname may change the text it is given, so it works on a copy. A bare "take.mp4" yields ".",
// the current folder.
bool directoryWritable(const std::string& path) {
  std::string copy = path;
  return ::access(::dirname(copy.data()), W_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that no thread takes these signals.
  SignalInbox signals;
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "tovek-record: " << error.what() << "\nTry 'tovek-record --help'.\n";
    return kBadCommandLine;
  }
  // Help and version are answered before the output is looked at, because parseOptions returns for
  // them without having set an output path.
  if (options.help) {
    std::cout << kHelpText;
    return 0;
  }
  if (options.version) {
    std::cout << "tovek-record " TOVEK_VERSION "\n";
    return 0;
  }
  if (!directoryWritable(options.output)) {
    std::cerr << "tovek-record: cannot write " << options.output << ": its folder is missing or not writable\n";
    return kCannotWrite;
  }
  Size size{};
  Session session{};
  try {
    session = currentSession(&std::getenv);
    size = options.size.value_or(Size{});
    // The target is measured only when no --size was given. A failure here ends the program before
    // the helper is started.
    if (!options.size) size = targetSize(options, session);
  } catch (const std::exception& error) {
    std::cerr << "tovek-record: " << error.what() << "\n";
    return kHelperFailed;
  }
  const std::int64_t bitrate = options.bitrate.value_or(bitrateFor(size, options.fps));
  std::vector<SoundSource> sound;
  if (options.audio == Audio::desktop || options.audio == Audio::both) sound.push_back(SoundSource::desktop);
  if (options.audio == Audio::microphone || options.audio == Audio::both) sound.push_back(SoundSource::microphone);
  // Recording keeps a reference to this request, so it is declared outside the try block and
  // outlives the whole take.
  RecordingRequest request{
      .helper = helperPath(),
      .helperArgs = helperArguments(options, size, bitrate),
      .output = options.output,
      .durationSeconds = options.durationSeconds,
      .target = describe(options, size, bitrate),
      .sound = sound,
      .portal = session == Session::wayland,
  };
  try {
    // The console lives inside the try block, so an exception destroys it before the handler
    // prints: the terminal has its settings back and the progress line is ended by then.
    Console console;
    return record(request, console, signals);
  } catch (const std::exception& error) {
    std::cerr << "tovek-record: " << error.what() << "\n";
    return kHelperFailed;
  }
}
