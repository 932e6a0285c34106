/*
 * Checks the queue that writes frames to a pipe behind the sender's back. send returns without
 * waiting for the reader, finish waits a limited time and hands back a failure if there is one,
 * and a reader that is stuck or gone surfaces as an exception.
 */
#include "platform/posix/output_queue.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

namespace tovek {
namespace {

std::vector<std::uint8_t> frameOf(std::size_t size, std::uint8_t fill) { return std::vector<std::uint8_t>(size, fill); }

std::string readAll(int fd) {
  std::string all;
  char buffer[65536];
  // read gives 0 only once the write end is closed and the pipe is empty, so the caller must close
  // it for this to return.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

TEST(OutputQueue, FramesLeaveInOrderWhenTheReaderComesBack) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string expected;
  {
    OutputQueue queue(fds[1]);
    // Far more than the pipe holds, with nobody reading yet: nothing blocks.
    for (int i = 0; i < 64; ++i) {
      queue.send(frameOf(65536, static_cast<std::uint8_t>(i)));
      expected += std::string(65536, static_cast<char>(i));
    }
    std::string got;
    std::thread reader([&] { got = readAll(fds[0]); });
    // The reader must already be running, or the 4 MiB could not drain. The write end is closed
    // only after finish, and that close lets readAll return and the join complete.
    EXPECT_FALSE(queue.finish(std::chrono::seconds(20)));
    ::close(fds[1]);
    reader.join();
    EXPECT_EQ(got, expected);
  }
  ::close(fds[0]);
}

TEST(OutputQueue, AParentThatNeverReadsEndsTheRunInsteadOfFreezingIt) {
  std::signal(SIGPIPE, SIG_IGN);  // the writer's blocked write fails when the reader goes
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  OutputQueue queue(fds[1]);
  const std::size_t frame = 1 << 20;
  std::size_t sent = 0;
  try {
    // The bound ends the loop even if nothing is refused. A send that throws skips the increment,
    // so sent counts accepted bytes only.
    for (; sent < 2 * OutputQueue::kMaxWaitingBytes; sent += frame) queue.send(frameOf(frame, 1));
    ADD_FAILURE() << "nothing refused";
  } catch (const CaptureError& error) {
    EXPECT_EQ(error.message, "Standard output is not being read");
  }
  EXPECT_LE(sent, OutputQueue::kMaxWaitingBytes + frame);
  EXPECT_GE(sent, OutputQueue::kMaxWaitingBytes - frame);
  const auto failure = queue.finish(std::chrono::milliseconds(50));
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(*failure), CaptureError);
  ::close(fds[0]);
}

TEST(OutputQueue, AWriteErrorIsReportedToTheNextSend) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  OutputQueue queue(fds[1]);
  queue.send(frameOf(16, 1));
  // The write happens after send has queued the frame, so finish is called first to let the
  // failure be recorded before the next send.
  const auto failure = queue.finish(std::chrono::seconds(5));
  ASSERT_TRUE(failure);
  try {
    queue.send(frameOf(16, 2));
    ADD_FAILURE() << "no error";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.code, EPIPE);
  }
}

}  // namespace
}  // namespace tovek
