// The process's own standard streams and exit, for the recognition program.
#pragma once

#include <optional>

#include "platform/run_ceiling.hpp"
#include "recognition/services.hpp"

namespace tovek::recognition {

class StandardStreams final : public Streams {
 public:
  // Keeps standard error for the program's own message and points file
  // descriptor 2 at /dev/null: the decoders and the recogniser print warnings
  // and debug lines there themselves (libjxl, for one, on damaged input), and a
  // run's standard error carries nothing but its one message.
  StandardStreams();

  // Holds the run under `ceiling` until its first write.
  void limit(const Ceiling& ceiling);

  // A read error ends the input as end of file would.
  std::size_t read(char* into, std::size_t size) override;
  // A write to standard output that cannot complete (a closed pipe) is
  // reported and ends the process with status 1; one to standard error ends
  // it so without a word, as there is nowhere left to say it.
  void writeOut(std::string_view bytes) override;
  void writeErr(std::string_view bytes) override;
  [[noreturn]] void exit(int status) override;

 private:
  int err_ = 2;
  std::optional<RunCeiling> ceiling_;
};

}  // namespace tovek::recognition
