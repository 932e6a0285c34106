// Frames read back from a pipe: whole frames, a clean end, and every way the
// byte stream can break the layout.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tovek/client/frame.hpp"

namespace tovek::client {
namespace {

// Takes the lengths separately from the contents, so a test can announce a size that the bytes do
// not have.
std::string frameBytes(const std::string& header, const std::string& payload, std::uint32_t headerLength,
                       std::uint32_t payloadLength) {
  std::string bytes;
  for (std::uint32_t length : {headerLength, payloadLength}) {
    // Most significant byte first: a header of 28 bytes is announced as 00 00 00 1c.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((length >> shift) & 0xff);
  }
  return bytes + header + payload;
}

std::string frameBytes(const std::string& header, const std::string& payload = "") {
  return frameBytes(header, payload, static_cast<std::uint32_t>(header.size()), static_cast<std::uint32_t>(payload.size()));
}

// A pipe holding `bytes`, closed behind them unless `keepOpen`.
struct Pipe {
  // The whole write happens before anything reads, so the pipe is enlarged to 1 MiB; with the
  // usual 64 KiB the large payload would block the test here.
  explicit Pipe(const std::string& bytes, bool keepOpen = false) {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (!keepOpen) closeWriter();
  }
  ~Pipe() {
    ::close(fds[0]);
    closeWriter();
  }
  void closeWriter() {
    if (fds[1] >= 0) ::close(fds[1]);
    // Marks the end as closed, so the destructor does not close the same number a second time.
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

TEST(FrameReader, ReadsFramesBackToBackThenTheEnd) {
  // More than 65536 bytes, so the payload exceeds a default pipe buffer.
  const std::string payload(70000, '\x5a');
  Pipe pipe(frameBytes(R"({"kind":"ready","version":1})") +
            frameBytes(R"({"durationUs":33333,"keyframe":true,"kind":"packet","ptsUs":0})", payload) +
            frameBytes(R"({"endUs":33333,"kind":"end"})"));
  FrameReader reader(pipe.fds[0]);
  auto ready = reader.next();
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->kind(), "ready");
  EXPECT_TRUE(ready->payload.empty());
  auto packet = reader.next();
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->header["ptsUs"], 0);
  EXPECT_EQ(packet->payload.size(), payload.size());
  EXPECT_EQ(packet->payload.back(), 0x5a);
  EXPECT_EQ(reader.next()->header["endUs"], 33333);
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.next()) << "the end stays the end";
}

TEST(FrameReader, RefusesBrokenStreams) {
  const std::string good = R"({"kind":"ready","version":1})";
  // The cuts follow the 8-byte prefix: 5 bytes end within the second length, and 12 leave four
  // bytes of header. The oversized lengths are each one past the limit, 16384 + 1 and 8 * 1024 *
  // 1024 + 1, and need no such contents behind them.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"ends inside the prefix", frameBytes(good).substr(0, 5)},
      {"ends inside the header", frameBytes(good).substr(0, 12)},
      {"ends inside the payload", frameBytes(good, "abcdef").substr(0, 8 + good.size() + 3)},
      {"header over 16384 bytes", frameBytes(good, "", 16385, 0)},
      {"payload over 8 MiB", frameBytes(good, "", static_cast<std::uint32_t>(good.size()), 8388609)},
      {"empty header", frameBytes("", "")},
      {"header not JSON", frameBytes("{kind:ready}")},
      {"header not an object", frameBytes(R"(["ready"])")},
      {"header without a kind", frameBytes(R"({"version":1})")},
      {"kind not a string", frameBytes(R"({"kind":1})")},
  };
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.what);
    Pipe pipe(broken.bytes);
    FrameReader reader(pipe.fds[0]);
    EXPECT_THROW(reader.next(), ProtocolError);
  }
}

TEST(FrameReader, GivesUpAtItsDeadline) {
  const std::string frame = frameBytes(R"({"kind":"ready","version":1})");
  // Ten bytes are the full prefix and two of the header. The writer stays open because a closed
  // one would end the stream and give ProtocolError instead of Timeout.
  Pipe pipe(frame.substr(0, 10), true);  // a frame begun, the writer silent
  FrameReader reader(pipe.fds[0]);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(reader.next(start + std::chrono::milliseconds(50)), Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(FrameReader, WaitsForAFrameThatComesInPieces) {
  const std::string frame = frameBytes(R"({"endUs":5,"kind":"end"})");
  Pipe pipe(frame.substr(0, 3), true);
  std::thread writer([&] {
    // The 32-byte frame comes as 3 bytes, seven pieces of 4 and a last one of 1. The prefix is
    // thus split twice, and one piece holds both its last byte and the first of the header.
    for (std::size_t at = 3; at < frame.size(); at += 4) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      (void)!::write(pipe.fds[1], frame.data() + at, std::min<std::size_t>(4, frame.size() - at));
    }
    // Closing after the last piece is what lets the final next() report the end rather than wait.
    pipe.closeWriter();
  });
  FrameReader reader(pipe.fds[0]);
  const auto end = reader.next(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  // Joined before the assertions, because a failed ASSERT returns at once and destroying a
  // joinable thread terminates the program.
  writer.join();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->header["endUs"], 5);
  EXPECT_FALSE(reader.next());
}

}  // namespace
}  // namespace tovek::client
