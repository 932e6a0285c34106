// The process's own standard streams and exit, for the recognition program.
#pragma once

#include "recognition/services.hpp"

namespace tovek::recognition {

class StandardStreams final : public Streams {
 public:
  // Keeps standard error for the program's own message and points file
  // descriptor 2 at /dev/null: the decoders and the recogniser print warnings
  // and debug lines there themselves (libjxl, for one, on damaged input), and a
  // run's standard error carries nothing but its one message.
  StandardStreams();

  // Reads to end of file; a read error ends the input as end of file would.
  std::string readInput() override;
  // A write that cannot complete (a closed pipe) ends the process with status
  // 1 and no further message: there is nowhere left to say it.
  void writeOut(std::string_view bytes) override;
  void writeErr(std::string_view bytes) override;
  [[noreturn]] void exit(int status) override;

 private:
  int err_ = 2;
};

}  // namespace tovek::recognition
