/*
 * Writes frames to captured output or real pipes and checks the exact bytes, the size limits and
 * the error paths. A frame is two big-endian 32-bit lengths, for header and payload, then the
 * compact JSON header and the raw payload. Serializing and checking the limits come before the
 * first write, so a refused frame leaves no partial bytes to throw the reader out of step. Write
 * failures surface as platform errors carrying errno.
 */
#include "pipeline/transport.hpp"

#include <fcntl.h>
#include <csignal>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/captured_process.hpp"

namespace tovek {
namespace {

using testing::CapturedProcess;

// A header whose compact JSON is exactly `size` bytes.
Header headerOfSize(std::size_t size) {
  // The fixed text is 21 bytes, so 16384 needs 16363 letters of padding. A size below 21 would
  // wrap the unsigned subtraction.
  const std::size_t overhead = std::string(R"({"kind":"x","pad":""})").size();
  return {{"kind", "x"}, {"pad", std::string(size - overhead, 'a')}};
}

TEST(Transport, FrameLayoutIsPrefixHeaderPayload) {
  CapturedProcess io;
  emit(io.process().out, {{"kind", "ready"}, {"version", 1}});
  const std::vector<std::uint8_t> payload = {1, 2, 3};
  emit(io.process().out, {{"kind", "x"}}, payload);
  // The headers are 28 (0x1c) and 12 (0x0c) bytes long. The explicit count of 8 is needed because
  // a plain C string would end at the first zero byte.
  const std::string expected = std::string("\0\0\0\x1c\0\0\0\0", 8) + R"({"kind":"ready","version":1})" +
                               std::string("\0\0\0\x0c\0\0\0\x03", 8) + R"({"kind":"x"})" +
                               "\x01\x02\x03";
  EXPECT_EQ(io.out(), expected);
}

// Whole numbers given as doubles keep their fraction, as in 4.0, while integers are written
// without one.
TEST(Transport, KeysAreSortedAtEveryLevel) {
  CapturedProcess io;
  emit(io.process().out, {{"ptsUs", 1}, {"kind", "packet"}, {"keyframe", true}, {"durationUs", 2}});
  emit(io.process().out, {{"width", 2}, {"version", 1}, {"kind", "config"}, {"height", 2},
                          {"epochUs", 5}, {"cursorPixels", "excluded"}, {"codec", "avc1.64001f"}});
  emit(io.process().out,
       {{"kind", "geometry"}, {"frame", {{"y", 1.5}, {"x", 0.0}, {"width", 3.0}, {"height", 4.0}}},
        {"content", {{"y", 0}, {"x", 0}, {"width", 1}, {"height", 2}}}, {"atUs", 9}});
  const auto frames = io.frames();
  ASSERT_EQ(frames.size(), 3u);
  const std::string out = io.out();
  EXPECT_NE(out.find(R"({"durationUs":2,"keyframe":true,"kind":"packet","ptsUs":1})"), std::string::npos);
  EXPECT_NE(out.find(R"({"codec":"avc1.64001f","cursorPixels":"excluded","epochUs":5,"height":2,)"
                     R"("kind":"config","version":1,"width":2})"),
            std::string::npos);
  EXPECT_NE(out.find(R"({"atUs":9,"content":{"height":2,"width":1,"x":0,"y":0},)"
                     R"("frame":{"height":4.0,"width":3.0,"x":0.0,"y":1.5},"kind":"geometry"})"),
            std::string::npos);
}

TEST(Transport, LimitsAreTestedBeforeAnythingIsWritten) {
  CapturedProcess io;
  const int fd = io.process().out;
  const std::vector<std::uint8_t> largest(kMaxPayloadBytes), tooLarge(kMaxPayloadBytes + 1);
  EXPECT_EQ(headerOfSize(16384).dump().size(), 16384u);

  emit(fd, headerOfSize(16384));
  emit(fd, {{"kind", "x"}}, largest);
  // Each frame adds 8 bytes of lengths; the second header, {"kind":"x"}, is 12 bytes.
  EXPECT_EQ(io.out().size(), 8 + 16384 + 8 + 12 + kMaxPayloadBytes);

  const struct {
    Header header;
    const std::vector<std::uint8_t>* payload;
  } refused[] = {
      {headerOfSize(16385), &largest},
      {{{"kind", "x"}}, &tooLarge},
      {headerOfSize(16385), &tooLarge},
  };
  for (const auto& r : refused) {
    try {
      emit(fd, r.header, *r.payload);
      ADD_FAILURE() << "frame over the limit was written";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.message, "Frame exceeds transport limit");
    }
  }
  // The same total as before the refusals: none of them wrote even a length prefix.
  EXPECT_EQ(io.out().size(), 8 + 16384 + 8 + 12 + kMaxPayloadBytes);
}

// The byte 0xff can never occur in UTF-8, so the JSON library refuses to serialize it.
TEST(Transport, InvalidTextIsTheSerializersError) {
  CapturedProcess io;
  EXPECT_THROW(emit(io.process().out, {{"kind", std::string("\xff")}}), nlohmann::json::exception);
  EXPECT_EQ(io.out(), "");
}

// SIGPIPE has to be ignored here, or the signal would end the test process before write could
// return EPIPE.
TEST(Transport, WriteToAClosedPipeIsAnError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  try {
    emit(fds[1], {{"kind", "ready"}});
    ADD_FAILURE() << "no error";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.code, EPIPE);
  }
  ::close(fds[1]);
}

// A pipe smaller than the frame forces short writes; the reader still sees
// the whole frame.
TEST(Transport, ShortWritesAreCompleted) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  std::vector<std::uint8_t> payload(1 << 20);
  // The pattern runs through all 256 byte values before repeating, so a lost or repeated chunk of
  // odd length shows up in the contents too.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  std::string received;
  // Reading must happen on another thread: the payload is 1 MiB, and emit would block for good
  // once the pipe filled.
  std::thread reader([&] {
    char buffer[1000];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  emit(fds[1], {{"kind", "packet"}}, payload);
  ::close(fds[1]);
  // Closing the write end makes read return 0 and ends the loop. The join must come before
  // received is used, as the reader appends to it.
  reader.join();
  ::close(fds[0]);
  const auto frames = testing::parseFrames(received);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload, payload);
}

}  // namespace
}  // namespace tovek
