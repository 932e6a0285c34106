/*
 * Helpers that pick the packets out of a take, join them into one H.264 stream, and hand that to
 * ffmpeg tools through a temporary file.
 */
#include "support/h264_stream.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tovek::testing {


std::vector<Frame> packets(const std::vector<Frame>& frames) {
  std::vector<Frame> found;
  for (const auto& frame : frames) {
    if (frame.header["kind"] == "packet") found.push_back(frame);
  }
  return found;
}

std::string annexB(const std::vector<Frame>& frames) {
  std::vector<std::string> problems;
  std::string stream = tovek::annexB(frames, problems);
  // Each problem fails the test without ending it, and the stream is still returned.
  for (const auto& problem : problems) ADD_FAILURE() << problem;
  return stream;
}

StreamFile::StreamFile(const std::string& bytes) {
  char pattern[] = "/tmp/tovek-h264-XXXXXX";
  // mkstemp creates the file and writes its name over the X's, so the pattern must be a writable
  // array and is copied only afterwards.
  const int fd = ::mkstemp(pattern);
  path = pattern;
  // The temporary stream is flushed and closed at the end of this statement, so the bytes are in
  // the file before a tool opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  ::close(fd);
}

StreamFile::~StreamFile() { std::remove(path.c_str()); }

testing::ProgramResult ffmpeg(const std::string& tool, std::vector<std::string> args) {
  return testing::runProgram(testing::installedProgram(tool), {.args = std::move(args), .timeoutSeconds = 120});
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Empty lines are dropped here, while CapturedProcess::errLines keeps those between others.
    if (!line.empty()) found.push_back(line);
  }
  return found;
}

}  // namespace tovek::testing
