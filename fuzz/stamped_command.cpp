// The stamped-command grammar and the stamp window on arbitrary lines: a
// command that parses is one word and a stamp that read back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "take/session_driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const auto command = tovek::parseStampedCommand(line);
  if (!command) return 0;
  if (command->word.empty() || command->word.find(' ') != std::string::npos) std::abort();
  const auto again = tovek::parseStampedCommand(command->word + " " + std::to_string(command->hostUs));
  if (!again || again->word != command->word || again->hostUs != command->hostUs) std::abort();
  // The window holds for any pair of stamps without overflow.
  std::int64_t now = 0;
  std::memcpy(&now, data, std::min(size, sizeof now));
  tovek::withinStampWindow(command->hostUs, now);
  return 0;
}
