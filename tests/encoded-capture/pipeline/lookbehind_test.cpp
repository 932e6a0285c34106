#include "pipeline/lookbehind.hpp"

#include <random>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::raisedMessage;

PendingPacket packetAt(std::int64_t ptsUs, std::size_t size = 4, bool keyframe = false) {
  return {std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(ptsUs)), ptsUs, keyframe};
}

struct Sent {
  std::int64_t ptsUs;
  std::int64_t durationUs;
  bool operator==(const Sent&) const = default;
};

// A buffer whose packets and lines land here.
struct BufferRig {
  std::vector<Sent> sent;
  std::vector<std::string> lines;
  LookBehindBuffer buffer{[this](const PendingPacket& packet, std::int64_t durationUs) {
                            sent.push_back({packet.ptsUs, durationUs});
                          },
                          [this](const std::string& line) { lines.push_back(line); }};
};

TEST(LookBehind, FlushSendsUpToTheCutAndDropsTheRest) {
  BufferRig rig;
  for (std::int64_t ms : {0, 40, 80, 120}) rig.buffer.admit(packetAt(ms * 1000));
  EXPECT_TRUE(rig.sent.empty());  // nothing is 200 ms old yet
  EXPECT_EQ(rig.buffer.flush(90000), 90000);
  EXPECT_EQ(rig.sent, (std::vector<Sent>{{0, 40000}, {40000, 40000}, {80000, 10000}}));
  EXPECT_EQ(rig.buffer.emittedEnd(), 90000);
  EXPECT_TRUE(rig.buffer.size() == 0);
  EXPECT_TRUE(rig.lines.empty());
}

TEST(LookBehind, ReleaseAfterTwoHundredMillisecondsAndClampInsideSentVideo) {
  BufferRig rig;
  for (std::int64_t ms : {0, 40, 80, 120, 160, 200, 240}) rig.buffer.admit(packetAt(ms * 1000));
  EXPECT_EQ(rig.sent, (std::vector<Sent>{{0, 40000}, {40000, 40000}}));
  EXPECT_EQ(rig.buffer.emittedEnd(), 80000);

  EXPECT_EQ(rig.buffer.flush(50000), 80000);
  EXPECT_EQ(rig.lines, std::vector<std::string>{"late command clamped by 30000 us to preserve emitted video"});
  EXPECT_EQ(rig.sent.size(), 2u);  // 80 ms onwards all lie at or after the cut
  EXPECT_EQ(rig.buffer.emittedEnd(), 80000);
  EXPECT_TRUE(rig.buffer.size() == 0);
}

TEST(LookBehind, QuietFlushCutsTheSameWithoutALine) {
  BufferRig rig;
  for (std::int64_t ms : {0, 40, 80, 120, 160, 200, 240}) rig.buffer.admit(packetAt(ms * 1000));
  EXPECT_EQ(rig.buffer.flush(50000, true), 80000);
  EXPECT_TRUE(rig.lines.empty());
}

TEST(LookBehind, ASingleEntryWaitsForTheNextAdmissionOrAFlush) {
  BufferRig rig;
  rig.buffer.admit(packetAt(0));
  EXPECT_TRUE(rig.sent.empty());
  rig.buffer.admit(packetAt(10'000'000));
  EXPECT_EQ(rig.sent, (std::vector<Sent>{{0, 10'000'000}}));
}

TEST(LookBehind, CutEdges) {
  BufferRig rig;
  // Empty buffer: nothing sent, emittedEnd kept, the cut returned.
  EXPECT_EQ(rig.buffer.flush(7000), 7000);
  EXPECT_EQ(rig.buffer.emittedEnd(), 0);
  // Before the timeline's start: cut at 0, no clamp line when nothing was sent.
  EXPECT_EQ(rig.buffer.flush(-3'000'000), 0);
  EXPECT_TRUE(rig.lines.empty());

  // An entry at the cut is dropped; the one just before lasts up to it.
  rig.buffer.admit(packetAt(100));
  rig.buffer.admit(packetAt(200));
  EXPECT_EQ(rig.buffer.flush(200), 200);
  EXPECT_EQ(rig.sent, (std::vector<Sent>{{100, 100}}));
  EXPECT_EQ(rig.buffer.emittedEnd(), 200);

  // Before the start but with video sent: the cut is the end of that video.
  rig.buffer.admit(packetAt(300));
  EXPECT_EQ(rig.buffer.flush(-1), 200);
  EXPECT_EQ(rig.lines.back(), "late command clamped by 200 us to preserve emitted video");
}

TEST(LookBehind, RefusalsLeaveTheBufferAsItWas) {
  BufferRig rig;
  rig.buffer.admit(packetAt(1000));
  EXPECT_EQ(raisedMessage([&] { rig.buffer.admit(packetAt(1000)); }), "Nonmonotonic encoder PTS");
  EXPECT_EQ(raisedMessage([&] { rig.buffer.admit(packetAt(999)); }), "Nonmonotonic encoder PTS");
  EXPECT_EQ(rig.buffer.size(), 1u);
}

TEST(LookBehind, SixteenEntriesInsideTheWindowAndNoMore) {
  BufferRig rig;
  for (int i = 0; i < 16; ++i) rig.buffer.admit(packetAt(i * 12000));  // 180 ms span
  EXPECT_EQ(rig.buffer.size(), 16u);
  EXPECT_EQ(raisedMessage([&] { rig.buffer.admit(packetAt(16 * 12000 + 7000)); }),
            "Command lookbehind buffer exceeded");
  EXPECT_EQ(rig.buffer.size(), 17u);
  EXPECT_TRUE(rig.sent.empty());
}

TEST(LookBehind, SixteenMebibytesHeldAndNoMore) {
  BufferRig rig;
  rig.buffer.admit(packetAt(0, 8388608));
  rig.buffer.admit(packetAt(1000, 8388608));
  EXPECT_EQ(rig.buffer.size(), 2u);

  BufferRig over;
  over.buffer.admit(packetAt(0, 8388608));
  EXPECT_EQ(raisedMessage([&] { over.buffer.admit(packetAt(1000, 8388609)); }),
            "Command lookbehind buffer exceeded");
  EXPECT_EQ(over.buffer.size(), 2u);
}

// Random admissions and flushes, with each run of admissions starting at the
// previous cut as a take stamps its frames: the packets sent tile the timeline.
TEST(LookBehind, RandomTakesTileTheTimeline) {
  std::mt19937 random(12345);
  for (int take = 0; take < 300; ++take) {
    BufferRig rig;
    std::int64_t next = 0;
    std::int64_t lastCut = 0;
    bool admitted = false;  // a take flushes only between frames: pause, then resume
    for (int step = 0; step < 60; ++step) {
      if (admitted && random() % 8 == 0) {
        admitted = false;
        const std::int64_t at = static_cast<std::int64_t>(random() % 4'000'000) - 500'000;
        lastCut = rig.buffer.flush(at, random() % 2 == 0);
        next = lastCut;  // the first frame after a resume carries the cut
      } else {
        rig.buffer.admit(packetAt(next, 1 + random() % 64, random() % 5 == 0));
        admitted = true;
        next += 1 + static_cast<std::int64_t>(random() % 60000);
      }
    }
    lastCut = rig.buffer.flush(next + static_cast<std::int64_t>(random() % 100000));
    const auto sent = rig.sent;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_GE(sent[i].durationUs, 1);
      if (i > 0) {
        EXPECT_EQ(sent[i].ptsUs, sent[i - 1].ptsUs + sent[i - 1].durationUs) << "take " << take;
      }
    }
    if (!sent.empty()) {
      EXPECT_EQ(sent.front().ptsUs, 0);
      EXPECT_LE(sent.back().ptsUs + sent.back().durationUs, lastCut);
      EXPECT_EQ(sent.back().ptsUs + sent.back().durationUs, rig.buffer.emittedEnd());
    }
  }
}

// Arbitrary admission times and flushes: packets never overlap, never pass
// the cut they were sent under, and always last at least 1 µs.
TEST(LookBehind, RandomAdmissionsNeverOverlap) {
  std::mt19937 random(99);
  for (int take = 0; take < 300; ++take) {
    BufferRig rig;
    std::int64_t pts = static_cast<std::int64_t>(random() % 100000);
    std::int64_t end = 0;
    for (int step = 0; step < 80; ++step) {
      const std::size_t before = rig.sent.size();
      if (random() % 6 == 0) {
        const std::int64_t cut = rig.buffer.flush(static_cast<std::int64_t>(random() % 3'000'000));
        for (std::size_t i = before; i < rig.sent.size(); ++i) {
          EXPECT_LE(rig.sent[i].ptsUs + rig.sent[i].durationUs, cut);
        }
        pts = std::max(pts, cut);
      } else {
        rig.buffer.admit(packetAt(pts));
        pts += 1 + static_cast<std::int64_t>(random() % 90000);
      }
    }
    for (const auto& packet : rig.sent) {
      EXPECT_GE(packet.durationUs, 1);
      EXPECT_GE(packet.ptsUs, end);
      end = packet.ptsUs + packet.durationUs;
    }
  }
}

}  // namespace
}  // namespace tovek
