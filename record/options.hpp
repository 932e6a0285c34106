// tovek-record's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovek::record {

struct Rect {
  double x, y, width, height;
};

struct Size {
  std::int64_t width, height;
};

// What --audio records besides the picture.
enum class Audio { none, desktop, microphone, both };

struct Options {
  std::optional<std::uint32_t> display;  // 1 when neither this nor window
  std::optional<std::uint32_t> window;
  std::optional<Rect> rect;
  std::optional<Size> size;
  std::int64_t fps = 30;
  std::optional<std::int64_t> bitrate;
  std::optional<double> durationSeconds;
  Audio audio = Audio::none;
  std::string output;
  bool help = false;
  bool version = false;
};

// A command line that does not parse; the message names the argument.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name.
Options parseOptions(int argc, char** argv);

extern const char* const kHelpText;

}  // namespace tovek::record
