/*
 * Checks which argument lists the capture program accepts and which text it answers to the others.
 * The refusal table runs the built program with DISPLAY removed from its environment, so a line
 * that passes the argument checks stops at the permission check and no capture starts. The later
 * tests call the argument checks directly, to read the parsed values and to try many random lists
 * without starting a process for each. The expected texts are written out here in full, so a
 * change of wording in the program must be made here as well.
 */
#include "frontend/command_line.hpp"

#include <random>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/run_program.hpp"

namespace tovek {
namespace {

using testing::builtProgram;
using testing::runProgram;

// Splits a test line at spaces. Runs of spaces yield no empty arguments, and an empty line gives
// an empty list, which is how the table runs the program without arguments.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  // The added space closes the last word; without it "a b" would give just "a".
  for (char c : line + " ") {
    if (c == ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c == '_' ? ' ' : c;  // '_' stands for a space inside an argument
    }
  }
  return out;
}

// The message goes in unescaped, which holds for texts without quotes, backslashes or control
// characters.
std::string fatal(const std::string& message) {
  return "encoded-capture: CaptureError(message: \"" + message + "\")\n";
}

const std::string kNoPermission = "Screen Recording permission unavailable; no permission requested";
const std::string kUsageText =
    "Usage: --encoded-capture-v1 (DISPLAY | --window CGWINDOWID) WIDTH HEIGHT FPS BITRATE "
    "[--source-rect X Y W H (display only)] (video only; stdin commands: go|pause|resume|stop HOST_US)";
// The same text as the display usage with one more parenthesis at the end, so a test can tell
// which mode refused the line.
const std::string kWindowUsageText =
    "Usage: --encoded-capture-v1 (DISPLAY | --window CGWINDOWID) WIDTH HEIGHT FPS BITRATE "
    "[--source-rect X Y W H (display only)] (video only; stdin commands: go|pause|resume|stop HOST_US) "
    "(--window excludes DISPLAY, --source-rect and --test-allow-unmatched-parent)";
const std::string kSourceRectText = "Invalid --source-rect X Y W H (points, X Y >= 0, W H >= 2)";

TEST(CommandLine, VersionLine) {
  const auto result = runProgram(builtProgram("tovek-encoded-capture"), {.args = {"--version"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "tovek-encoded-capture/4 source-rect window-geometry continuous-clock\n");
  EXPECT_EQ(result.err, "");
}

// The version line cannot be written: reported like any write error, not
// a crash.
TEST(CommandLine, VersionWithStandardOutputClosed) {
  // The shell takes the first argument after the script as $0, here the program's path. The
  // redirection closes descriptor 1 before exec, so the program starts without a standard output
  // and its write fails with errno 9.
  const auto result = runProgram("/bin/sh", {.args = {"-c", "exec \"$0\" --version >&-",
                                                      builtProgram("tovek-encoded-capture")}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "encoded-capture: Error Domain=NSPOSIXErrorDomain Code=9 \"Bad file descriptor\"\n");
}

// Every line is run on the built program with no X display: a refusal names
// its message; a line that passes every check reaches the permission check.
TEST(CommandLine, RefusalsOnTheBuiltProgram) {
  const std::string usage = kUsageText, window = kWindowUsageText, rect = kSourceRectText;
  // Accepted lines sit on the limits and refused ones just beyond them: width and height are even
  // and from 2 to 7680, the frame rate is 1 to 60, the bitrate 100000 to 100000000. Order counts
  // as well: --source-rect must come before --test-allow-unmatched-parent, and the reverse gets
  // the usage text. Window number 0 passes only together with --test-window.
  const struct {
    // Split by words, so _1 and 1_ become an argument with a space before or after the digit,
    // which the number grammar refuses.
    const char* line;
    std::string message;
  } cases[] = {
      {"", usage},
      {"--version --version", usage},
      {"--encoded-capture-v1 1 640 360 30 1000000 --version", usage},
      {"--encoded-capture-v1 1 1920 1080 30 2000000", kNoPermission},
      {"--encoded-capture-v1 +5 2 2 1 100000", kNoPermission},
      {"--encoded-capture-v1 -0 7680 7680 60 100000000", kNoPermission},
      {"--encoded-capture-v1 4294967295 640 360 30 1000000", kNoPermission},
      {"--encoded-capture-v1 1 640 360 30", usage},
      {"--encoded-capture-v1 -1 640 360 30 1000000", usage},
      {"--encoded-capture-v1 4294967296 640 360 30 1000000", usage},
      {"--encoded-capture-v1 _1 640 360 30 1000000", usage},
      {"--encoded-capture-v1 1_ 640 360 30 1000000", usage},
      {"--encoded-capture-v1 0x1 640 360 30 1000000", usage},
      {"--encoded-capture-v1 1 7682 360 30 1000000", usage},
      {"--encoded-capture-v1 1 0 360 30 1000000", usage},
      {"--encoded-capture-v1 1 641 360 30 1000000", usage},
      {"--encoded-capture-v1 1 640 7682 30 1000000", usage},
      {"--encoded-capture-v1 1 640 0 30 1000000", usage},
      {"--encoded-capture-v1 1 640 361 30 1000000", usage},
      {"--encoded-capture-v1 1 640 360 0 1000000", usage},
      {"--encoded-capture-v1 1 640 360 61 1000000", usage},
      {"--encoded-capture-v1 1 640 360 30 99999", usage},
      {"--encoded-capture-v1 1 640 360 30 100000001", usage},
      {"--encoded-capture-v1 1 640 360 30.0 1000000", usage},
      {"--Encoded-Capture-v1 1 640 360 30 1000000", usage},
      {"--other --window 5 640 360 30 1000000", usage},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0 0 2 2", kNoPermission},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0x0 0e0 2. 0x1p1", kNoPermission},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0 0 2 2 --test-allow-unmatched-parent",
       kNoPermission},
      {"--encoded-capture-v1 1 640 360 30 1000000 --test-allow-unmatched-parent", kNoPermission},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect -0.5 0 2 2", rect},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0 0 1.5 2", rect},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0 0 inf 2", rect},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0 0 2 nan", rect},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0 0 2", rect},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect _0 0 2 2", rect},
      // A bad rectangle is reported first even when other arguments are wrong too.
      {"--encoded-capture-v1 x 1 1 1 1 --source-rect 0 0 2", rect},
      {"--encoded-capture-v1 1 640 360 30 1000000 --test-allow-unmatched-parent --source-rect 0 0 2 2",
       usage},
      {"--encoded-capture-v1 1 640 360 30 1000000 --test-allow-unmatched-parent --test-allow-unmatched-parent",
       usage},
      {"--encoded-capture-v1 1 640 360 30 1000000 --source-rect 0 0 2 2 --source-rect 0 0 2 2", usage},
      {"--encoded-capture-v1 --window", window},
      {"--encoded-capture-v1 --window 5 640 360 30", window},
      {"--encoded-capture-v1 --window 5 640 360 30 1000000", kNoPermission},
      {"--encoded-capture-v1 --window 0 640 360 30 1000000", window},
      {"--encoded-capture-v1 --window 0 640 360 30 1000000 --test-window", kNoPermission},
      {"--encoded-capture-v1 --window 0 640 360 30 1000000 --test-window --test-window", kNoPermission},
      {"--encoded-capture-v1 --window -0 640 360 30 1000000 --test-window", kNoPermission},
      {"--encoded-capture-v1 --window 5 640 360 30 1000000 --source-rect 0 0 2 2", window},
      {"--encoded-capture-v1 --window 5 640 360 30 1000000 --test-allow-unmatched-parent", window},
      {"--encoded-capture-v1 --window 5 640 360 30 1000000 --test-window extra", window},
      {"--encoded-capture-v1 --window 4294967296 640 360 30 1000000", window},
      {"--encoded-capture-v1 --window 5 641 360 30 1000000", window},
      {"--encoded-capture-v1 --window 5 640 360 61 1000000", window},
  };
  const std::string program = builtProgram("tovek-encoded-capture");
  for (const auto& c : cases) {
    // The empty optional removes DISPLAY from the child's environment, so the result does not
    // depend on whether the machine running the tests has a display.
    const auto result = runProgram(program, {.args = words(c.line), .env = {{"DISPLAY", std::nullopt}}});
    EXPECT_EQ(result.status, 1) << c.line;
    EXPECT_EQ(result.out, "") << c.line;
    EXPECT_EQ(result.err, fatal(c.message)) << c.line;
  }
}

// Here DISPLAY is set but names a server that is not expected to exist. The answer is the same as
// with no DISPLAY at all, and the argument checks have already passed.
TEST(CommandLine, DisplayThatCannotBeOpenedMeansNoPermission) {
  const auto result = runProgram(builtProgram("tovek-encoded-capture"),
                                 {.args = words("--encoded-capture-v1 1 640 360 30 1000000"),
                                  .env = {{"DISPLAY", ":65000"}}});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, fatal(kNoPermission));
}

TEST(CommandLine, AcceptedRequestsCarryTheirValues) {
  // Covers the looser number forms together with the values they give: +7 is display 7, 0x10 is 16
  // and 1e1 is 10.
  const auto display = checkDisplayArguments(
      words("--encoded-capture-v1 +7 1280 720 25 500000 --source-rect 1.5 0x10 20 1e1 "
            "--test-allow-unmatched-parent"));
  EXPECT_EQ(display.displayID, 7u);
  EXPECT_EQ(display.output.width, 1280);
  EXPECT_EQ(display.output.height, 720);
  EXPECT_EQ(display.output.fps, 25);
  EXPECT_EQ(display.output.bitrate, 500000);
  ASSERT_TRUE(display.sourceRect);
  EXPECT_EQ(display.sourceRect->x, 1.5);
  EXPECT_EQ(display.sourceRect->y, 16.0);
  EXPECT_EQ(display.sourceRect->width, 20.0);
  EXPECT_EQ(display.sourceRect->height, 10.0);
  EXPECT_TRUE(display.allowUnmatchedParent);

  // The window check takes the list after the two mode words, so it starts with the window number.
  // Number 0 is accepted here because --test-window follows.
  const auto window = checkWindowArguments(words("0 2 4 60 100000000 --test-window"));
  EXPECT_EQ(window.windowID, 0u);
  EXPECT_TRUE(window.testWindow);
  EXPECT_FALSE(checkWindowArguments(words("9 2 4 60 100000000")).testWindow);
}

// Random command lines built from the grammar's own words and near misses
// either pass or are refused with one of the three texts; nothing else.
TEST(CommandLine, RandomCommandLinesOnlyEverGiveTheKnownRefusals) {
  // Besides valid words this holds values that break one rule each: 99999999999999999999 is beyond
  // 64 bits, 1e309 is beyond a double, and " 1" has a leading blank.
  const std::vector<std::string> vocabulary = {
      "--encoded-capture-v1", "--window", "--source-rect", "--test-allow-unmatched-parent",
      "--test-window", "--version", "0", "1", "-0", "+2", "640", "360", "30", "1000000", "7680",
      "-1", "2.5", "0x10", "inf", "nan", "", " 1", "99999999999999999999", "1e309", "-", "\xff"};
  std::mt19937 random(7);
  for (int round = 0; round < 100000; ++round) {
    // From 0 to 13 arguments, which covers lists too short and too long for either mode.
    std::vector<std::string> args(random() % 14);
    for (auto& a : args) a = vocabulary[random() % vocabulary.size()];
    // Left to chance, the mode word would come first in about one list of 26, and most rounds
    // would end at that first check. Forcing it in about half of the lists takes them on to the
    // number and option checks.
    if (random() % 2 == 0 && !args.empty()) args[0] = "--encoded-capture-v1";
    try {
      if (isWindowMode(args)) {
        // Stepping two past the start is valid only if there are two arguments, so this relies on
        // isWindowMode being false for shorter lists.
        checkWindowArguments({args.begin() + 2, args.end()});
      } else {
        checkDisplayArguments(args);
      }
    } catch (const CaptureError& error) {
      // An exception of another type is not caught here and fails the test, so this also checks
      // that bad numbers do not surface as some other error.
      EXPECT_TRUE(error.message == kUsageText || error.message == kWindowUsageText ||
                  error.message == kSourceRectText)
          << error.message;
    }
  }
}

}  // namespace
}  // namespace tovek
