#include "support/h264_stream.hpp"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace tovek::testing {

namespace {

void appendUnit(std::string& stream, const std::uint8_t* unit, std::size_t length) {
  stream.append("\0\0\0\1", 4);
  stream.append(reinterpret_cast<const char*>(unit), length);
}

std::size_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int count) {
  std::size_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

}  // namespace

std::vector<Frame> packets(const std::vector<Frame>& frames) {
  std::vector<Frame> found;
  for (const auto& frame : frames) {
    if (frame.header["kind"] == "packet") found.push_back(frame);
  }
  return found;
}

std::string annexB(const std::vector<Frame>& frames) {
  std::string stream;
  for (const auto& frame : frames) {
    const auto& bytes = frame.payload;
    if (frame.header["kind"] == "config") {
      EXPECT_EQ(bytes.at(4) & 3, 3) << "4-byte NAL lengths";
      std::size_t at = 5;
      for (int set = 0; set < 2; ++set) {  // SPS, then PPS
        const std::size_t count = bytes.at(at++) & (set == 0 ? 0x1f : 0xff);
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t length = bigEndian(bytes, at, 2);
          appendUnit(stream, bytes.data() + at + 2, length);
          at += 2 + length;
        }
      }
    } else if (frame.header["kind"] == "packet") {
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = bigEndian(bytes, at, 4);
        EXPECT_LE(at + 4 + length, bytes.size()) << "NAL unit past the packet's end";
        const auto type = bytes.at(at + 4) & 0x1f;
        EXPECT_NE(type, 7) << "SPS outside the configuration record";
        EXPECT_NE(type, 8) << "PPS outside the configuration record";
        appendUnit(stream, bytes.data() + at + 4, length);
        at += 4 + length;
      }
    }
  }
  return stream;
}

StreamFile::StreamFile(const std::string& bytes) {
  char pattern[] = "/tmp/tovek-h264-XXXXXX";
  const int fd = ::mkstemp(pattern);
  path = pattern;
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
    if (!line.empty()) found.push_back(line);
  }
  return found;
}

}  // namespace tovek::testing
