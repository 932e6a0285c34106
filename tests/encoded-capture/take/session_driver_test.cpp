/*
 * Runs whole takes through runSession with scripted input, and checks the command parser and the
 * stamp window on their own. A run is a queue of steps: a step may deliver a sample, fire the
 * timer or move the test clock, and then hands over one line stamped from the clock as it stands
 * at that moment. The outcome is read back from the error message, the transport frames written
 * and the counts of stream starts and stops.
 */
#include "take/session_driver.hpp"

#include <deque>

#include <gtest/gtest.h>

#include "support/driver_rig.hpp"

namespace tovek {
namespace {

using testing::DriverRig;
using testing::ScriptedLines;

// Only spaces separate the parts: repeated ones are accepted, while a tab or a trailing carriage
// return refuses the line. The stamp is one whole decimal number in the int64 range, with an
// optional sign in front.
TEST(StampedCommand, Grammar) {
  const struct {
    const char* line;
    std::optional<std::int64_t> stamp;
    const char* word = "go";
  } cases[] = {
      {"go 5", 5},
      {"   go    5   ", 5},
      {"go +5", 5},
      {"go -5", -5},
      {"go 9223372036854775807", INT64_MAX},
      {"go -9223372036854775808", INT64_MIN},
      {"jump 5", 5, "jump"},
      {"go\t5", std::nullopt},
      {"go", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"go 5 6", std::nullopt},
      {"go 5.0", std::nullopt},
      {"go 0x10", std::nullopt},
      {"go 5-", std::nullopt},
      {"go 9223372036854775808", std::nullopt},
      {"go 5\r", std::nullopt},
  };
  // Comparing has_value first reports a line wrongly accepted or wrongly refused. The guard below
  // then keeps an empty optional from being dereferenced.
  for (const auto& c : cases) {
    const auto command = parseStampedCommand(c.line);
    EXPECT_EQ(command.has_value(), c.stamp.has_value()) << '"' << c.line << '"';
    if (command && c.stamp) {
      EXPECT_EQ(command->word, c.word);
      EXPECT_EQ(command->hostUs, *c.stamp);
    }
  }
}

TEST(StampedCommand, StampWindow) {
  const std::int64_t now = 5'000'000'000;
  EXPECT_TRUE(withinStampWindow(now, now));
  EXPECT_TRUE(withinStampWindow(now + 9'999'999, now));
  EXPECT_TRUE(withinStampWindow(now - 9'999'999, now));
  EXPECT_FALSE(withinStampWindow(now + 10'000'000, now));
  EXPECT_FALSE(withinStampWindow(now - 10'000'000, now));
  // Plain subtraction would overflow for these two: INT64_MIN - now lies below the int64 range and
  // INT64_MAX + now above it. Both must still come out as outside the window.
  EXPECT_FALSE(withinStampWindow(INT64_MIN, now));
  EXPECT_FALSE(withinStampWindow(INT64_MAX, -now));
}

// The resume comes 966,667 µs after the pause, and that span is cut out. The tick at 51,033,333
// therefore falls at 51,033,333 - 50,000,000 - 966,667 = 66,666, which is also where "stop" ends
// the take. The last step would fail as a malformed command if the driver read on after "stop".
TEST(SessionDriver, AWholeTake) {
  DriverRig rig;
  rig.io.clockUs = 50'000'000;
  const auto error = rig.run({
      rig.then([&] { rig.stream.deliver(completeSample()); }, rig.line("go")),
      rig.then([&] { rig.tickAt(50'000'000); rig.tickAt(50'033'333); }, rig.line("pause")),
      rig.then([&] { rig.io.clockUs = 51'000'000; }, rig.line("resume")),
      rig.then([&] { rig.tickAt(51'033'333); }, rig.line("stop")),
      [] { return std::optional<std::string>("never read"); },
  });
  EXPECT_EQ(error, "");
  // Frames at 0 and 33,333 before the pause; the pause cuts the second; the
  // resumed keyframe carries the cut; "stop" cuts the frame after it.
  EXPECT_EQ(rig.kinds(), (std::vector<std::string>{"ready", "config", "packet", "packet", "end"}));
  EXPECT_EQ(rig.packets(), (std::vector<testing::SentPacket>{{0, 33'333, true}, {33'333, 33'333, true}}));
  EXPECT_EQ(rig.io.frames().back().header["endUs"], 66'666);
  EXPECT_EQ(rig.stream.calls->starts, 1);
  EXPECT_EQ(rig.stream.calls->stops, 1);
}

// End of input is not an error, but it is not a "stop" either: the frame still waiting is dropped,
// no "end" is written, and the capture is stopped once.
TEST(SessionDriver, EndOfInputCancelsTheTake) {
  DriverRig rig;
  rig.io.clockUs = 50'000'000;
  EXPECT_EQ(rig.run({rig.then([&] { rig.stream.deliver(completeSample()); }, rig.line("go")),
                     rig.then([&] { rig.tickAt(50'000'000); }, [] { return std::nullopt; })}),
            "");
  EXPECT_EQ(rig.kinds(), (std::vector<std::string>{"ready", "config"}));
  EXPECT_EQ(rig.stream.calls->stops, 1);

  DriverRig early;  // before "go", even before "ready"
  EXPECT_EQ(early.run({}), "");
  EXPECT_EQ(early.io.out(), "");
}

TEST(SessionDriver, RefusedLinesEndTheRun) {
  const struct {
    const char* name;
    // A function of the rig, because a line reads the clock of the rig it was made from and each
    // case builds a new rig.
    std::function<ScriptedLines::Step(DriverRig&)> bad;
    std::string error;
  } cases[] = {
      {"tab", [](DriverRig&) { return [] { return std::optional<std::string>("go\t1"); }; }, "Invalid stamped command"},
      {"stamp too far ahead", [](DriverRig& r) { return r.line("go", 10'000'000); }, "Invalid stamped command"},
      {"stamp too far behind", [](DriverRig& r) { return r.line("stop", -10'000'000); }, "Invalid stamped command"},
      {"stamp at the window's edge", [](DriverRig& r) { return r.line("go", 9'999'999); }, ""},
      {"smallest stamp", [](DriverRig&) { return [] { return std::optional<std::string>("go -9223372036854775808"); }; },
       "Invalid stamped command"},
      {"unknown word", [](DriverRig& r) { return r.line("jump"); }, "Invalid command state"},
      {"stop before go", [](DriverRig& r) { return r.line("stop"); }, "No video received"},
  };
  for (const auto& c : cases) {
    DriverRig rig;
    rig.io.clockUs = 50'000'000;
    // After the tested line the input ends. The accepted "go" at the window's edge thus finishes
    // without an error, and with no tick it writes nothing beyond "ready".
    const auto error = rig.run({rig.then([&] { rig.stream.deliver(completeSample()); }, c.bad(rig))});
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(rig.kinds(), std::vector<std::string>{"ready"}) << c.name;
  }
  DriverRig unready;
  unready.io.clockUs = 1'000'000;
  EXPECT_EQ(unready.run({unready.line("go")}), "Capture not ready");
}

TEST(SessionDriver, CaptureThatCannotStart) {
  DriverRig rig;
  rig.stream.startError = StreamError(StreamFault::connectionInterrupted, "no server");
  ScriptedLines lines({});
  EXPECT_THROW(runSession(rig.stream, *rig.encoder, lines), StreamError);
}

// "stop" is stamped 1,000 µs after "go", at stream time 1,000. The failure of the stream's own
// stop must neither reach the caller nor keep the "end" frame from being written.
TEST(SessionDriver, StopCaptureErrorsAreIgnored) {
  DriverRig rig;
  rig.stream.stopError = StreamError(StreamFault::internal, "gone");
  rig.io.clockUs = 50'000'000;
  EXPECT_EQ(rig.run({rig.then([&] { rig.stream.deliver(completeSample()); }, rig.line("go")),
                     rig.line("stop", 1000)}),
            "");
  EXPECT_EQ(rig.kinds().back(), "end");
}

}  // namespace
}  // namespace tovek
