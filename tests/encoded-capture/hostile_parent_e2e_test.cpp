// The built capture program under parents that misbehave: stalls, stamps in
// the future, command floods, signals, closed standard streams.
#include <signal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/h264_stream.hpp"
#include "support/live_program.hpp"
#include "support/run_program.hpp"
#include "support/stream_checks.hpp"
#include "support/xvfb.hpp"

namespace tovek {
namespace {

using namespace std::chrono_literals;
using testing::Frame;
using testing::LiveProgram;
using testing::Xvfb;

constexpr std::int64_t kFps = 30;
// Integer division, so 33333 microseconds for 30 frames a second.
constexpr std::int64_t kIntervalUs = 1'000'000 / kFps;

// Captures display 1 of the given Xvfb at 320x180. The last flag lets the program go on when its
// parent is not among the running applications. The caller's Xvfb must outlive the program, so it
// is declared first in each test.
std::unique_ptr<LiveProgram> start(const Xvfb& xvfb) {
  return std::make_unique<LiveProgram>(
      testing::builtProgram("tovek-encoded-capture"),
      std::vector<std::string>{"--encoded-capture-v1", "1", "320", "180", std::to_string(kFps), "2000000",
                               "--test-allow-unmatched-parent"},
      std::map<std::string, std::string>{{"DISPLAY", xvfb.display()}});
}

// Where a packet stops on the take's own timeline, in microseconds; a packet at 33333 that lasts
// 33333 ends at 66666.
std::int64_t endOf(const Frame& packet) {
  return packet.header["ptsUs"].get<std::int64_t>() + packet.header["durationUs"].get<std::int64_t>();
}

// A finished take: well formed, ending with "end" where its last packet ends,
// decoded by ffmpeg without a message.
std::vector<Frame> finishedTake(LiveProgram& program) {
  const auto frames = program.frames();
  testing::expectWellFormedStream(frames);
  const auto packets = testing::packets(frames);
  EXPECT_FALSE(packets.empty());
  EXPECT_EQ(frames.back().header["kind"], "end");
  if (!packets.empty()) EXPECT_EQ(frames.back().header["endUs"], endOf(packets.back()));
  const testing::StreamFile file(testing::annexB(frames));
  // With -v error ffmpeg prints nothing but errors, so an empty standard error means the whole
  // stream was decoded without complaint.
  EXPECT_EQ(testing::ffmpeg("ffmpeg", {"-nostdin", "-v", "error", "-i", file.path, "-f", "null", "-"}).err, "");
  return packets;
}

// No step between two packets is longer than two frame intervals.
void expectEveryInterval(const std::vector<Frame>& packets) {
  for (const Frame& packet : packets) {
    // At most 66666 microseconds, which leaves room for one missed frame but not for a gap.
    EXPECT_LE(packet.header["durationUs"].get<std::int64_t>(), 2 * kIntervalUs) << packet.header.dump();
  }
}

TEST(HostileParent, AStalledReaderHoldsUpNothing) {
  Xvfb xvfb(640, 360);
  auto program = start(xvfb);
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  // The command returns the stamp it sent, and the expected times below are worked out from these
  // stamps rather than from the sleeps.
  const std::int64_t go = program->command("go");
  std::this_thread::sleep_for(3s);
  // The stall runs alongside the test: pause goes out about one second into it and resume about
  // half a second later, both while the program's output is held up.
  program->stopReadingFor(3s);
  std::this_thread::sleep_for(1s);
  const std::int64_t pause = program->command("pause");  // sent while nothing is read
  std::this_thread::sleep_for(500ms);
  const std::int64_t resume = program->command("resume");
  std::this_thread::sleep_for(3500ms);
  const std::int64_t stop = program->command("stop");
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto packets = finishedTake(*program);
  expectEveryInterval(packets);
  // Paused time is taken out of the take, so the first packet after resume starts where the pause
  // cut it. With go at 1000000, pause at 5000000, resume at 5500000 and stop at 9000000, the cut
  // is at 4000000 and the take ends at 7500000.
  const std::int64_t cut = pause - go;
  const auto resumed = std::find_if(packets.begin(), packets.end(), [cut](const Frame& p) { return p.header["ptsUs"] == cut; });
  ASSERT_NE(resumed, packets.end()) << "no packet starts at the pause's cut";
  // The picture may have changed during the pause, so the part after the cut must be decodable
  // from its own first packet.
  EXPECT_EQ(resumed->header["keyframe"], true);
  EXPECT_EQ(endOf(packets.back()), stop - go - (resume - pause));
  EXPECT_EQ(program->err(), "");
}

TEST(HostileParent, StampsInTheFutureTakeEffectWhenTheyCome) {
  Xvfb xvfb(640, 360);
  auto program = start(xvfb);
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  // Stamped 200 milliseconds ahead of the clock. The take has to begin at that stamp, not when the
  // line arrives, and epochUs below must repeat it.
  const std::int64_t go = program->command("go", 200'000);
  std::this_thread::sleep_for(1s);
  // Sent about one second after go but stamped two seconds ahead, so the program must keep
  // capturing until then and the take lasts about 2.8 seconds.
  const std::int64_t stop = program->command("stop", 2'000'000);
  ASSERT_EQ(program->wait(), 0) << program->err();

  const auto frames = program->frames();
  const auto packets = finishedTake(*program);
  EXPECT_EQ(frames.at(1).header["epochUs"], go);
  expectEveryInterval(packets);
  EXPECT_EQ(frames.back().header["endUs"], stop - go);
  EXPECT_EQ(program->err(), "");
}

TEST(HostileParent, AThousandCommandsAtOnceAreAllTaken) {
  Xvfb xvfb(640, 360);
  auto program = start(xvfb);
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  program->command("go");
  std::this_thread::sleep_for(300ms);
  std::string burst;
  for (int i = 0; i < 1000; ++i) {
    // Stamps start 100 milliseconds back, which is still after go because of the sleep above, and
    // rise by at least one microsecond per command. The last is about 99 milliseconds old, so the
    // stop added below is later than all of them. An even count ends on resume, so the stop does
    // not fall in a pause.
    burst += (i % 2 == 0 ? "pause " : "resume ") + std::to_string(testing::rawClockUs() - 100'000 + i) + "\n";
  }
  burst += "stop " + std::to_string(testing::rawClockUs());
  program->send(burst);
  ASSERT_EQ(program->wait(120s), 0) << program->err();
  finishedTake(*program);
  EXPECT_EQ(program->err().find("Invalid stamped command"), std::string::npos) << program->err();
}

TEST(HostileParent, ATerminationSignalIsAStopAtItsArrival) {
  Xvfb xvfb(640, 360);
  auto program = start(xvfb);
  ASSERT_TRUE(program->waitFor("ready")) << program->err();
  const std::int64_t go = program->command("go");
  std::this_thread::sleep_for(1s);
  // Read before the signal is sent, so the end cannot lie earlier than this. The upper limit below
  // leaves 100 milliseconds for the signal to arrive and be stamped.
  const std::int64_t sent = testing::rawClockUs();
  ::kill(program->pid(), SIGTERM);
  ASSERT_EQ(program->wait(5s), 0) << program->err();
  const auto frames = program->frames();
  finishedTake(*program);
  const std::int64_t endUs = frames.back().header["endUs"];
  EXPECT_GE(endUs, sent - go);
  EXPECT_LE(endUs, sent - go + 100'000);

  for (const int signal : {SIGINT, SIGHUP}) {
    // Each signal ends its program, so each needs a new one.
    auto another = start(xvfb);
    ASSERT_TRUE(another->waitFor("ready")) << another->err();
    another->command("go");
    std::this_thread::sleep_for(500ms);
    ::kill(another->pid(), signal);
    EXPECT_EQ(another->wait(5s), 0) << another->err();
    EXPECT_EQ(another->frames().back().header["kind"], "end");
  }
}

TEST(HostileParent, ClosedStandardStreamsAreRefusedAtOnce) {
  Xvfb xvfb(640, 360);
  const std::string program = testing::builtProgram("tovek-encoded-capture");
  const struct {
    const char* redirection;
    const char* stream;
  } cases[] = {{"<&-", "input"}, {">&-", "output"}};
  for (const auto& c : cases) {
    // The shell closes the descriptor and exec then puts the program in its place, so the status
    // and the message are the program's own. $0 is the program's path, passed after the script.
    const auto result = testing::runProgram(
        "/bin/sh", {.args = {"-c", std::string("exec \"$0\" --encoded-capture-v1 1 320 180 30 1000000 "
                                               "--test-allow-unmatched-parent ") + c.redirection,
                             program},
                    .input = "go 0\n",
                    .env = {{"DISPLAY", xvfb.display()}}});
    EXPECT_EQ(result.status, 1) << c.stream;
    // The line has no CaptureError form around it, unlike the refusals of the argument checks.
    EXPECT_EQ(result.err, std::string("encoded-capture: standard ") + c.stream + " is not open\n");
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace tovek
