// The recognition program: its command line, the recognition run and the way
// every run ends. Talks to the world only through Services.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "recognition/services.hpp"

namespace tovek::recognition {

inline constexpr std::string_view helperVersion = "tovek-text-recognition/1";
inline constexpr std::string_view usage = "usage: tovek-text-recognition --version | --stdin";

// Writes `message` and a line feed to standard error in one write, then ends
// the process with exit status 1.
[[noreturn]] void fail(Streams& streams, std::string_view message);

struct Main {
  // Runs the whole program on `args` (the arguments after the program name)
  // and ends the process through services.streams.exit.
  [[noreturn]] static void main(std::span<const std::string> args, Services services);
};

}  // namespace tovek::recognition
