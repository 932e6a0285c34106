#include "platform/posix/fd_line_source.hpp"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.hpp"

namespace tovek {
namespace {

// Reads every line of what a writer sends in `pieces`, a short pause between
// two pieces so that each arrives in a read of its own. The last entry is
// the refusal, if any.
std::vector<std::string> linesOf(const std::vector<std::string>& pieces) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    for (const std::string& piece : pieces) {
      if (::write(fds[1], piece.data(), piece.size()) < 0) break;  // the reader gave up
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fds[1]);
  });
  std::vector<std::string> lines;
  FdLineSource source(fds[0]);
  try {
    while (auto line = source.readLine()) lines.push_back(*line);
  } catch (const CaptureError& error) {
    lines.push_back("refused: " + error.message);
  }
  ::close(fds[0]);
  writer.join();
  return lines;
}

TEST(FdLineSource, LineEnds) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", {"go 5\nstop 6\n"}, {"go 5", "stop 6"}},
      {"CR LF, as parents on other systems send", {"go 5\r\nstop 6\r\n"}, {"go 5", "stop 6"}},
      {"a last line without LF", {"go 5\nstop 6"}, {"go 5", "stop 6"}},
      {"a last line with CR only", {"go 5\nstop 6\r"}, {"go 5", "stop 6"}},
      {"a line split across reads", {"go", " 5\r", "\nst", "op 6\n"}, {"go 5", "stop 6"}},
      {"empty lines stay lines", {"\n\r\ngo 5\n"}, {"", "", "go 5"}},
      {"a lone CR inside a line is kept", {"go\r5\n"}, {"go\r5"}},
      {"nothing at all", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(linesOf(c.pieces), c.lines) << c.name;
}

TEST(FdLineSource, LongLinesAreRefusedWithoutReadingThemWhole) {
  const std::string longest(FdLineSource::kMaxLineBytes, 'x');
  EXPECT_EQ(linesOf({longest + "\n", "go 5\n"}), (std::vector<std::string>{longest, "go 5"}));
  EXPECT_EQ(linesOf({longest + "y\n"}), (std::vector<std::string>{"refused: Invalid stamped command"}));
  EXPECT_EQ(linesOf({"go 5\n", longest, "y"}),
            (std::vector<std::string>{"go 5", "refused: Invalid stamped command"}));
  // 64 MiB without a line feed: refused after the first few KiB, while the
  // writer still has almost all of it to send.
  const std::vector<std::string> flood(1024, std::string(65536, 'z'));
  EXPECT_EQ(linesOf(flood), (std::vector<std::string>{"refused: Invalid stamped command"}));
}

}  // namespace
}  // namespace tovek
