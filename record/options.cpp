/*
 * Turns the argument vector into an Options value, or throws UsageError with a message that quotes
 * the offending text. parseOptions lets getopt_long find the options and hands their values to
 * small parsers, which accept a value only when the whole text is consumed. Rules that span
 * several options, and the single output path, are checked after the loop, because options may
 * come in any order. getopt_long keeps its position in global variables, so two threads must not
 * parse at the same time.
 */
#include "options.hpp"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tovek::record {

// Some defaults named in this text are set elsewhere and have to change together with it: 30 fps
// in Options, display 1 in main.cpp's helperArguments and describe, and 0.08 bit per pixel in its
// bitrateFor.
const char* const kHelpText =
    "Usage: tovek-record [--display N | --window ID] [--rect X,Y,W,H] [--size WxH]\n"
    "                    [--fps N] [--bitrate BPS] [--duration SECONDS]\n"
    "                    [--audio desktop|mic|both|none] OUTPUT.mp4\n"
    "\n"
    "Records a display (or a rectangle of it) or one window into an MP4 file\n"
    "through the tovek-encoded-capture helper. Recording starts as soon as\n"
    "the helper has its first picture and stops on Ctrl-C, SIGTERM or after\n"
    "--duration. In a terminal the space bar pauses and resumes; SIGUSR1 does the\n"
    "same.\n"
    "\n"
    "On a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland;\n"
    "TOVEK_CAPTURE_BACKEND=x11|portal overrides) no X display is needed: the\n"
    "helper records the whole screen the screen-cast permission granted. Grant it\n"
    "once with 'tovek-encoded-capture --request-screen-recording'; grant one\n"
    "window (where the desktop offers windows, as GNOME does) with\n"
    "'tovek-encoded-capture --request-window-recording', then record it as\n"
    "--window 1.\n"
    "\n"
    "  --display N        display N, the X server's RandR monitor N (default 1);\n"
    "                     on Wayland only output N's size is the default --size\n"
    "  --window ID        the window with X id ID (decimal, or 0x hexadecimal);\n"
    "                     on Wayland 1, the granted window, and --size is needed\n"
    "  --rect X,Y,W,H     only this rectangle of the display, in pixels\n"
    "  --size WxH         output size, even numbers (default: the display's,\n"
    "                     rectangle's or window's own size)\n"
    "  --fps N            frames per second, 1 to 60 (default 30)\n"
    "  --bitrate BPS      bits per second (default: 0.08 bit per pixel and frame)\n"
    "  --duration SECONDS stop after this much video (pauses do not count)\n"
    "  --audio SOURCE     sound as the file's second track, through PipeWire:\n"
    "                     desktop (what the default output plays), mic (the\n"
    "                     default input), both mixed, or none (default: sound is\n"
    "                     only recorded when asked for, so that no take carries a\n"
    "                     call or the room by surprise, and needs no sound server)\n"
    "  --help             this text\n"
    "  --version          the program's version\n"
    "\n"
    "Exit status: 0 recorded; 2 bad command line; 3 the capture helper refused or\n"
    "failed; 4 interrupted before recording began (the file holds no video);\n"
    "5 the file could not be written; 130 a second interrupt gave up waiting.\n";

namespace {

// from_chars skips no spaces, takes no leading plus and reports overflow, so " 5", "+5" and a
// number too big for the type are all refused. A minus sign is accepted only when Number is
// signed.
template <typename Number>
Number integer(const std::string& text, const char* what, int base = 10) {
  Number value{};
  const char* begin = text.data();
  // from_chars does not understand a "0x" prefix, so it is stepped over here. The caller must pass
  // base 16 only for text that has the prefix; a bare "0x" then leaves no digits and is refused.
  if (base == 16) begin += 2;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string("invalid ") + what + ": " + text);
  }
  return value;
}

double decimal(const std::string& text, const char* what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "10s" fails the end check. It also reads
  // "inf" and "nan" and turns "1e999" into infinity, which isfinite refuses; the sign test alone
  // would let NaN through. Zero is accepted.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) {
    throw UsageError(std::string("invalid ") + what + ": " + text);
  }
  return value;
}

// Empty parts are kept, so n separators always give n + 1 parts: "1,,2" gives "1", "" and "2", and
// an empty text gives one empty part. Callers can therefore check the count first and leave an
// empty part to the number parsers, which refuse it.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The prefix alone decides the base: "0x1f" is 31, while "1f" is read as decimal and refused at
// the "f".
std::uint32_t windowId(const std::string& text) {
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  return integer<std::uint32_t>(text, "window id", hex ? 16 : 10);
}

// Fractions are allowed, but negative values are not, since decimal refuses them. Whether the
// rectangle fits the display is not known here.
Rect rect(const std::string& text) {
  const auto parts = split(text, ',');
  if (parts.size() != 4) throw UsageError("--rect wants X,Y,W,H: " + text);
  return {decimal(parts[0], "--rect X"), decimal(parts[1], "--rect Y"), decimal(parts[2], "--rect W"),
          decimal(parts[3], "--rect H")};
}

Audio audio(const std::string& text) {
  if (text == "none") return Audio::none;
  if (text == "desktop") return Audio::desktop;
  if (text == "mic") return Audio::microphone;
  if (text == "both") return Audio::both;
  throw UsageError("--audio wants desktop, mic, both or none: " + text);
}

// The separator is a lower-case x: "1280x720" gives 1280 and 720, while "1280X720" stays one part
// and is refused.
Size size(const std::string& text) {
  const auto parts = split(text, 'x');
  if (parts.size() != 2) throw UsageError("--size wants WxH: " + text);
  return {integer<std::int64_t>(parts[0], "--size width"), integer<std::int64_t>(parts[1], "--size height")};
}

}  // namespace

Options parseOptions(int argc, char** argv) {
  // The codes start at 256, above any character, so none can be mistaken for the '?' that
  // getopt_long returns on an error.
  enum { kDisplay = 256, kWindow, kRect, kSize, kFps, kBitrate, kDuration, kAudio, kHelp, kVersion };
  static const option longOptions[] = {
      {"display", required_argument, nullptr, kDisplay}, {"window", required_argument, nullptr, kWindow},
      {"rect", required_argument, nullptr, kRect},       {"size", required_argument, nullptr, kSize},
      {"fps", required_argument, nullptr, kFps},         {"bitrate", required_argument, nullptr, kBitrate},
      {"duration", required_argument, nullptr, kDuration}, {"audio", required_argument, nullptr, kAudio},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},       {nullptr, 0, nullptr, 0},
  };
  Options options;
  // With glibc, zero makes getopt start afresh, whatever an earlier scan left behind. opterr = 0
  // silences getopt's own message, so the user sees just the UsageError.
  optind = 0;
  opterr = 0;
  // The leading "+" ends the scan at the first argument that is not an option. An option written
  // after the output path is thus not parsed but counted below as a second output. A repeated
  // option overwrites its earlier value.
  for (int code; (code = getopt_long(argc, argv, "+", longOptions, nullptr)) != -1;) {
    const std::string value = optarg != nullptr ? optarg : "";
    switch (code) {
      case kDisplay: options.display = integer<std::uint32_t>(value, "display"); break;
      case kWindow: options.window = windowId(value); break;
      case kRect: options.rect = rect(value); break;
      case kSize: options.size = size(value); break;
      case kFps: options.fps = integer<std::int64_t>(value, "--fps"); break;
      case kBitrate: options.bitrate = integer<std::int64_t>(value, "--bitrate"); break;
      case kDuration: options.durationSeconds = decimal(value, "--duration"); break;
      case kAudio: options.audio = audio(value); break;
      case kHelp: options.help = true; break;
      case kVersion: options.version = true; break;
      default:
        throw UsageError(std::string("unknown or incomplete option: ") + argv[optind - 1]);
    }
  }
  // Returning here lets --help work without an output path. A bad value in front of it has already
  // thrown inside the loop.
  if (options.help || options.version) return options;
  if (options.window && (options.display || options.rect)) throw UsageError("--window excludes --display and --rect");
  // Exactly one argument must remain: with argc 4 and optind 3, argv[3] is the output.
  if (optind != argc - 1) throw UsageError(optind == argc ? "no OUTPUT.mp4 given" : "more than one OUTPUT.mp4 given");
  options.output = argv[optind];
  return options;
}

}  // namespace tovek::record
