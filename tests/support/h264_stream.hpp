// Reading our transport frames back as video: the H.264 elementary stream
// they carry, and ffmpeg's tools to decode and probe it.
#pragma once

#include <string>
#include <vector>

#include "support/captured_process.hpp"
#include "support/run_program.hpp"

namespace tovek::testing {

// The "packet" frames among `frames`.
std::vector<Frame> packets(const std::vector<Frame>& frames);

// The captured stream as an H.264 elementary stream: parameter sets from the
// "config" record, then every packet's length-prefixed units with start codes.
std::string annexB(const std::vector<Frame>& frames);

// An elementary stream written to a temporary file, removed afterwards.
struct StreamFile {
  explicit StreamFile(const std::string& bytes);
  ~StreamFile();
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  std::string path;
};

// Runs ffmpeg or ffprobe from $PATH.
ProgramResult ffmpeg(const std::string& tool, std::vector<std::string> args);

// The non-empty lines of `text`.
std::vector<std::string> lines(const std::string& text);

}  // namespace tovek::testing
