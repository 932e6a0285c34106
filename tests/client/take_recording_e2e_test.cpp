// The client library driving the real capture helper on a private X server:
// a take with a pause stored as MP4 exactly at the helper's packet times, the
// file readable when cut off anywhere, and a helper that refuses.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "mp4_probe.hpp"
#include "scratch.hpp"
#include "support/run_program.hpp"
#include "support/xvfb.hpp"
#include "tovek/client.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;
using testing::ProbedPacket;

struct TempFile {
  TempFile() {
    // The 4 passed to mkstemps is the length of ".mp4", which must follow the X's directly. The
    // file is created and closed at once, which reserves the name; users then open it by path.
    std::string pattern = testing::scratchPattern("tovek-client-XXXXXX.mp4");
    ::close(::mkstemps(pattern.data(), 4));
    path = pattern;
  }
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

// The default size is exactly half the 640x360 screen these tests use, which keeps its aspect. The
// size can be replaced to provoke a refusal, as 642x362 does by being larger than the screen.
HelperOptions captureOptions(const testing::Xvfb& xvfb, std::vector<std::string> size = {"320", "180"}) {
  std::vector<std::string> args = {"--encoded-capture-v1", "1"};
  args.insert(args.end(), size.begin(), size.end());
  args.insert(args.end(), {"30", "1000000", "--test-allow-unmatched-parent"});
  return {.program = testing::builtProgram("tovek-encoded-capture"), .args = args,
          .environment = {{"DISPLAY", xvfb.display()}}};
}

struct SentPacket {
  std::int64_t ptsUs, durationUs;
  bool keyframe;
};

// Drops the durations, which ProbedPacket lacks, so that whole lists can be compared with
// ffprobe's by ==.
std::vector<ProbedPacket> timesAndKeys(const std::vector<SentPacket>& sent) {
  std::vector<ProbedPacket> list;
  for (const auto& packet : sent) list.push_back({packet.ptsUs, packet.keyframe});
  return list;
}

TEST(TakeRecording, StoresEveryPacketAtTheHelpersOwnTimes) {
  testing::Xvfb xvfb(640, 360);
  TempFile file;
  HelperProcess helper(captureOptions(xvfb));
  helper.waitReady(std::chrono::steady_clock::now() + 20s);

  std::vector<SentPacket> sent;
  TakeRecorder recorder(file.path);
  // Until the join, only this thread touches sent and the recorder, so neither needs a lock. It
  // ends when the helper has no more frames.
  std::thread reader([&] {
    while (auto frame = helper.next()) {
      // Noted straight from the frame's header, before the recorder handles it, so the finished
      // file is checked against an account the recorder had no part in.
      if (frame->kind() == "packet") {
        sent.push_back({frame->header["ptsUs"], frame->header["durationUs"], frame->header["keyframe"]});
      }
      recorder.handle(*frame);
    }
  });
  ASSERT_TRUE(helper.sendNow("go"));
  const char* colours[] = {"#3060c0", "#c03030", "#30c060", "#c0c030", "#8030c0"};
  // Each step lasts a little over 300 ms and changes the picture. The pause comes after the second
  // step and the resume after the third, so one colour change falls inside the pause.
  for (int step = 0; step < 5; ++step) {
    std::this_thread::sleep_for(300ms);
    xvfb.client("xsetroot", {"-solid", colours[step]});
    if (step == 1) {
      ASSERT_TRUE(helper.sendNow("pause"));
    }
    if (step == 2) {
      ASSERT_TRUE(helper.sendNow("resume"));
    }
  }
  ASSERT_TRUE(helper.sendNow("stop"));
  // The join comes before close because frames may still arrive after the stop, and they must all
  // be handled first.
  reader.join();
  recorder.close();
  ASSERT_TRUE(helper.wait().succeeded()) << helper.errorText();
  EXPECT_EQ(helper.errorText(), "");

  ASSERT_TRUE(recorder.endUs());
  // Also ensures that sent.back() below has an element to return.
  ASSERT_GT(sent.size(), 20u);
  std::vector<std::int64_t> durations;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    durations.push_back(sent[i].durationUs);
    // The pause left no gap: the helper's packets tile its timeline.
    if (i > 0) {
      // A packet at 100000 lasting 33000 must be followed by one at 133000, also across the pause.
      EXPECT_EQ(sent[i].ptsUs, sent[i - 1].ptsUs + sent[i - 1].durationUs) << "packet " << i;
    }
  }
  EXPECT_EQ(sent.back().ptsUs + sent.back().durationUs, *recorder.endUs());

  const auto probed = testing::probe(file.path);
  EXPECT_TRUE(probed.readable);
  EXPECT_EQ(probed.errors, "");
  EXPECT_EQ(probed.timeBase, "1/1000000");
  EXPECT_EQ(probed.packets, timesAndKeys(sent)) << "the file's packets are the helper's, at the helper's times";
  const std::string bytes = testing::readFile(file.path);
  // The track's time scale is one microsecond, as the time base above shows, so the fragments'
  // numbers equal the helper's without conversion.
  EXPECT_EQ(testing::fragmentDurations(bytes), durations);
  EXPECT_NEAR(probed.durationSeconds, static_cast<double>(*recorder.endUs()) / 1e6, 1e-6);
  const auto decoded = testing::decodeAll(file.path);
  EXPECT_EQ(decoded.messages, "");
  EXPECT_EQ(decoded.frames, static_cast<std::int64_t>(sent.size()));

  // Cut off after any flush, or inside a packet's data, the file holds every
  // whole packet (and at most the cut one after them).
  const auto boxes = testing::topLevelBoxes(bytes);
  std::vector<std::size_t> cuts;
  std::mt19937 random(std::random_device{}());
  for (const auto& box : boxes) {
    if (box.type != "mdat") continue;
    cuts.push_back(box.offset + box.size);
    // Keeps the 8-byte header and at least one byte of data, and loses at least one. For a box of
    // 20 bytes the draw is 1 to 11, so 1 to 11 of its 12 data bytes survive. A box of 9 bytes or
    // fewer has no such place.
    if (box.size > 9) cuts.push_back(box.offset + 8 + std::uniform_int_distribution<std::size_t>(1, box.size - 9)(random));
  }
  std::shuffle(cuts.begin(), cuts.end(), random);
  // Every cut costs a run of ffprobe, so at most 12 are tried, picked at random by the shuffle.
  cuts.resize(std::min<std::size_t>(cuts.size(), 12));
  for (const std::size_t length : cuts) {
    SCOPED_TRACE("cut at byte " + std::to_string(length) + " of " + std::to_string(bytes.size()));
    std::size_t whole = 0;
    // Counts the data boxes that end at or before the cut, each of which holds one packet.
    for (const auto& box : boxes) whole += box.type == "mdat" && box.offset + box.size <= length;
    TempFile cutFile;
    std::ofstream(cutFile.path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(length));
    const auto cutProbe = testing::probe(cutFile.path);
    EXPECT_TRUE(cutProbe.readable);
    // Has to stop the test, because the comparison below reads this many packets from the list.
    ASSERT_GE(cutProbe.packets.size(), whole);
    ASSERT_LE(cutProbe.packets.size(), whole + 1);
    EXPECT_TRUE(std::equal(cutProbe.packets.begin(), cutProbe.packets.begin() + static_cast<std::ptrdiff_t>(whole),
                           probed.packets.begin()));
  }
}

TEST(TakeRecording, ReportsAHelperThatRefuses) {
  testing::Xvfb xvfb(640, 360);
  HelperProcess helper(captureOptions(xvfb, {"642", "362"}));
  EXPECT_THROW(helper.waitReady(std::chrono::steady_clock::now() + 20s), ProtocolError);
  const ExitStatus status = helper.wait();
  // The helper has already been waited for, so this write has no reader; it must return false
  // rather than throw or end the test by a signal.
  EXPECT_FALSE(helper.sendNow("go")) << "the helper no longer reads; this process lives on";
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(status.describe(), "exit status 1");
  EXPECT_EQ(helper.failure(), "Dimensions must preserve display aspect and cannot upscale");
}

TEST(TakeRecording, ReportsAHelperThatDies) {
  testing::Xvfb xvfb(640, 360);
  HelperProcess helper(captureOptions(xvfb));
  helper.waitReady(std::chrono::steady_clock::now() + 20s);
  helper.signal(SIGKILL);
  // The end of the helper's output is reported as no frame, not as an exception; the cause is
  // learned from wait.
  EXPECT_FALSE(helper.next());
  const ExitStatus status = helper.wait();
  EXPECT_EQ(status.signal, SIGKILL);
  EXPECT_FALSE(status.succeeded());
  EXPECT_EQ(status.describe().rfind("killed by signal 9", 0), 0u) << status.describe();
  // A killed helper had no chance to give a reason, so there is none to report, unlike after a
  // refusal.
  EXPECT_EQ(helper.failure(), std::nullopt);
}

TEST(TakeRecording, CannotStartAProgramThatIsNotThere) {
  // The failure to start comes from the constructor itself, so no object exists that would have to
  // be waited for.
  EXPECT_THROW(HelperProcess({.program = "/nonexistent/tovek-encoded-capture"}), std::system_error);
}

}  // namespace
}  // namespace tovek::client
