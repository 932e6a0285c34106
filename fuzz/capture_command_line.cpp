// The capture program's command-line checks on arbitrary arguments (the input
// split at NUL bytes): every refusal is one of the three texts a parent knows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.hpp"
#include "frontend/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  try {
    if (tovek::isWindowMode(args)) {
      tovek::checkWindowArguments({args.begin() + 2, args.end()});
    } else {
      tovek::checkDisplayArguments(args);
    }
  } catch (const tovek::CaptureError& error) {
    if (error.message != tovek::kUsage && error.message != tovek::kWindowUsage &&
        error.message != tovek::kInvalidSourceRect) {
      std::abort();
    }
  }
  return 0;
}
