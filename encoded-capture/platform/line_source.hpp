// Where the session driver's command lines come from.
#pragma once

#include <optional>
#include <string>

namespace tovek {

// A source of command lines, without their line ends; none at end of input.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual std::optional<std::string> readLine() = 0;
};

}  // namespace tovek
