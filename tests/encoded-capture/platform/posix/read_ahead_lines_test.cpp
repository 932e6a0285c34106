#include "platform/posix/read_ahead_lines.hpp"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "platform/posix/clock.hpp"

namespace tovek {
namespace {

// A line is stamped when it came, not when the driver got round to it; the
// end of input and a refusal stay for every later read.
TEST(ReadAheadLines, LinesKeepTheirArrivalTime) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ReadAheadLines lines(fds[0], false);
  const std::int64_t written = hostUs();
  ASSERT_EQ(::write(fds[1], "go 5\r\npause 6\n", 14), 14);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const auto first = lines.readLine();
  const auto second = lines.readLine();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text, "go 5");
  EXPECT_EQ(second->text, "pause 6");
  // Stamped on arrival, well before the driver asked for them.
  EXPECT_LT(first->arrivedUs - written, 400'000);
  EXPECT_LT(second->arrivedUs - written, 400'000);

  const std::string overlong(5000, 'x');
  ASSERT_EQ(::write(fds[1], overlong.data(), overlong.size()), static_cast<ssize_t>(overlong.size()));
  ::close(fds[1]);
  for (int read = 0; read < 2; ++read) {
    try {
      lines.readLine();
      ADD_FAILURE() << "an overlong line was taken";
    } catch (const CaptureError& error) {
      EXPECT_EQ(error.message, "Invalid stamped command");
    }
  }
  ::close(fds[0]);
}

TEST(ReadAheadLines, TheEndStays) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ReadAheadLines lines(fds[0], false);
  ::close(fds[1]);
  EXPECT_FALSE(lines.readLine());
  EXPECT_FALSE(lines.readLine());
  ::close(fds[0]);
}

}  // namespace
}  // namespace tovek
