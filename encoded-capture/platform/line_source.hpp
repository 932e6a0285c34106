// Where the session driver's command lines come from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovek {

struct InputLine {
  std::string text;        // without its line end
  std::int64_t arrivedUs;  // host time it arrived
};

// A source of command lines; none at end of input. Raises what ends the
// input otherwise (an unreadable or overlong line).
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual std::optional<InputLine> readLine() = 0;
};

}  // namespace tovek
