// Pictures made at test time with ImageMagick's convert.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/spawn.hpp"

namespace tovek::recognition::testing {

// The bytes convert writes for `args` (the last one names the output, e.g.
// "png:-"), with `input` on its standard input.
inline std::string magick(const std::vector<std::string>& args, const std::string& input = "") {
  const tovek::testing::ProgramResult result =
      tovek::testing::runProgram(tovek::testing::installedProgram("convert"), {.args = args, .input = input});
  if (result.status != 0 || result.out.empty()) {
    throw std::runtime_error("convert failed: " + result.err);
  }
  return result.out;
}

}  // namespace tovek::recognition::testing
