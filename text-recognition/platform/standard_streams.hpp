// The process's own standard streams and exit, for the recognition program.
#pragma once

#include "recognition/services.hpp"

namespace tovek::recognition {

class StandardStreams final : public Streams {
 public:
  // Reads to end of file; a read error ends the input as end of file would.
  std::string readInput() override;
  // A write that cannot complete (a closed pipe) ends the process with status
  // 1 and no further message: there is nowhere left to say it.
  void writeOut(std::string_view bytes) override;
  void writeErr(std::string_view bytes) override;
  [[noreturn]] void exit(int status) override;
};

}  // namespace tovek::recognition
