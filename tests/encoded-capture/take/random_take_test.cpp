// Random takes through the session driver: commands within the stamp window
// (some late, some out of order), random sample timing and a window that may
// close at any moment. Whatever happens, standard output is a well-formed
// stream whose packets tile the timeline.
#include <cstdio>
#include <random>

#include <gtest/gtest.h>

#include "support/driver_rig.hpp"
#include "support/stream_checks.hpp"

namespace tovek {
namespace {

using testing::DriverRig;
using testing::ProcessExit;
using testing::ScriptedLines;

TEST(RandomTake, OutputIsAlwaysAWellFormedStream) {
  // The random takes must reach the interesting endings, not just refusals.
  int ended = 0, closed = 0, longTakes = 0;
  for (int seed = 0; seed < 400; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    const bool windowMode = random() % 2 == 0;
    DriverRig rig(testing::smallSettings(windowMode));
    rig.io.clockUs = 100'000'000;
    std::int64_t nextTick = 0;
    // Lets time pass: samples arrive, the timer ticks on its grid once it runs.
    const auto advance = [&](std::int64_t us) {
      const std::int64_t until = rig.io.clockUs + us;
      while (rig.io.clockUs < until) {
        rig.io.clockUs += 1 + static_cast<std::int64_t>(random() % 20'000);
        if (random() % 3 == 0) rig.stream.deliver(random() % 4 ? completeSample() : idleSample());
        if (!rig.timers.started.empty() && rig.io.clockUs >= nextTick) {
          rig.timers.started.back()->fire();
          nextTick += 33'333;
        }
        if (windowMode && random() % 400 == 0) {
          rig.stream.stopWith(StreamError(StreamFault::windowClosed, "closed"));
        }
      }
    };
    // Mostly the commands a parent sends, now and then one out of turn.
    const char* words[] = {"go", "pause", "resume", "stop"};
    std::deque<ScriptedLines::Step> steps;
    steps.push_back(rig.then([&] { rig.stream.deliver(completeSample()); }, rig.line("go", -50'000)));
    bool paused = false;
    for (int i = 0; i < 12; ++i) {
      std::string word = i == 11 ? "stop" : paused ? "resume" : "pause";
      if (random() % 12 == 0) word = words[random() % 4];
      paused = word == "pause" ? true : word == "resume" ? false : paused;
      const std::int64_t offset = static_cast<std::int64_t>(random() % 400'000) - 300'000;
      steps.push_back(rig.then([&, span = static_cast<std::int64_t>(random() % 1'200'000)] {
        if (nextTick == 0) nextTick = rig.io.clockUs;
        advance(span);
      }, rig.line(word, offset)));
    }
    try {
      rig.run(std::move(steps));
    } catch (const ProcessExit& exit) {
      // The window closed, or a command stamped ahead of the clock made the
      // encoder's times run backwards: the run ends, its output stays whole.
      closed += exit.status == 0;
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    testing::expectWellFormedStream(rig.io.frames());
    const auto kinds = rig.kinds();
    ended += !kinds.empty() && kinds.back() == "end";
    longTakes += rig.packets().size() >= 20;
  }
  EXPECT_GT(ended, 40);
  EXPECT_GT(closed, 10);
  EXPECT_GT(longTakes, 40);
  std::printf("takes ended by end: %d, by the window closing: %d, with 20+ packets: %d\n", ended, closed,
              longTakes);
}

}  // namespace
}  // namespace tovek
