#include "pipeline/lookbehind.hpp"

#include <random>

#include <gtest/gtest.h>

#include "pipeline/capture_error.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;
using testing::raisedMessage;

constexpr std::int64_t kEpoch = 5'000'000;

PendingPacket packetAt(std::int64_t ptsUs, std::size_t size = 4, bool keyframe = false) {
  return {std::vector<std::uint8_t>(size, static_cast<std::uint8_t>(ptsUs)), ptsUs, keyframe};
}

struct Sent {
  std::int64_t ptsUs;
  std::int64_t durationUs;
  bool operator==(const Sent&) const = default;
};

std::vector<Sent> sentPackets(const EncoderRig& rig) {
  std::vector<Sent> sent;
  for (const auto& frame : rig.io.frames()) {
    EXPECT_EQ(frame.header["kind"], "packet");
    sent.push_back({frame.header["ptsUs"], frame.header["durationUs"]});
  }
  return sent;
}

TEST(LookBehind, FlushSendsUpToTheCutAndDropsTheRest) {
  EncoderRig rig;
  rig.begin(kEpoch);
  for (std::int64_t ms : {0, 40, 80, 120}) admit(*rig.encoder, packetAt(ms * 1000));
  EXPECT_EQ(rig.io.out(), "");  // nothing is 200 ms old yet
  EXPECT_EQ(flush(*rig.encoder, kEpoch + 90000), 90000);
  EXPECT_EQ(sentPackets(rig), (std::vector<Sent>{{0, 40000}, {40000, 40000}, {80000, 10000}}));
  EXPECT_EQ(rig.encoder->emittedEnd, 90000);
  EXPECT_TRUE(rig.encoder->pending.empty());
  EXPECT_EQ(rig.io.err(), "");
}

TEST(LookBehind, ReleaseAfterTwoHundredMillisecondsAndClampInsideSentVideo) {
  EncoderRig rig;
  rig.begin(kEpoch);
  for (std::int64_t ms : {0, 40, 80, 120, 160, 200, 240}) admit(*rig.encoder, packetAt(ms * 1000));
  EXPECT_EQ(sentPackets(rig), (std::vector<Sent>{{0, 40000}, {40000, 40000}}));
  EXPECT_EQ(rig.encoder->emittedEnd, 80000);

  EXPECT_EQ(flush(*rig.encoder, kEpoch + 50000), 80000);
  EXPECT_EQ(rig.io.errLines(),
            std::vector<std::string>{"encoded-capture: late command clamped by 30000 us to preserve emitted video"});
  EXPECT_EQ(sentPackets(rig).size(), 2u);  // 80 ms onwards all lie at or after the cut
  EXPECT_EQ(rig.encoder->emittedEnd, 80000);
  EXPECT_TRUE(rig.encoder->pending.empty());
}

TEST(LookBehind, QuietFlushCutsTheSameWithoutALine) {
  EncoderRig rig;
  rig.begin(kEpoch);
  for (std::int64_t ms : {0, 40, 80, 120, 160, 200, 240}) admit(*rig.encoder, packetAt(ms * 1000));
  EXPECT_EQ(flush(*rig.encoder, kEpoch + 50000, true), 80000);
  EXPECT_EQ(rig.io.err(), "");
}

TEST(LookBehind, ASingleEntryWaitsForTheNextAdmissionOrAFlush) {
  EncoderRig rig;
  rig.begin(kEpoch);
  admit(*rig.encoder, packetAt(0));
  EXPECT_EQ(rig.io.out(), "");
  admit(*rig.encoder, packetAt(10'000'000));
  EXPECT_EQ(sentPackets(rig), (std::vector<Sent>{{0, 10'000'000}}));
}

TEST(LookBehind, CutEdges) {
  EncoderRig rig;
  rig.begin(kEpoch);
  rig.encoder->removedUs = 1000;
  // Empty buffer: nothing sent, emittedEnd kept, the cut returned.
  EXPECT_EQ(flush(*rig.encoder, kEpoch + 1000 + 7000), 7000);
  EXPECT_EQ(rig.encoder->emittedEnd, 0);
  // Before the timeline's start: cut at 0, no clamp line when nothing was sent.
  EXPECT_EQ(flush(*rig.encoder, kEpoch - 3'000'000), 0);
  EXPECT_EQ(rig.io.err(), "");

  // An entry at the cut is dropped; the one just before lasts up to it.
  admit(*rig.encoder, packetAt(100));
  admit(*rig.encoder, packetAt(200));
  EXPECT_EQ(flush(*rig.encoder, kEpoch + 1000 + 200), 200);
  EXPECT_EQ(sentPackets(rig), (std::vector<Sent>{{100, 100}}));
  EXPECT_EQ(rig.encoder->emittedEnd, 200);

  // Before the start but with video sent: the cut is the end of that video.
  admit(*rig.encoder, packetAt(300));
  EXPECT_EQ(flush(*rig.encoder, kEpoch - 1), 200);
  EXPECT_EQ(rig.io.errLines().back(), "encoded-capture: late command clamped by 200 us to preserve emitted video");
}

TEST(LookBehind, RefusalsLeaveTheBufferAsItWas) {
  EncoderRig rig;
  EXPECT_EQ(raisedMessage([&] { flush(*rig.encoder, 0); }), "Not begun");
  rig.begin(kEpoch);
  admit(*rig.encoder, packetAt(1000));
  EXPECT_EQ(raisedMessage([&] { admit(*rig.encoder, packetAt(1000)); }), "Nonmonotonic encoder PTS");
  EXPECT_EQ(raisedMessage([&] { admit(*rig.encoder, packetAt(999)); }), "Nonmonotonic encoder PTS");
  EXPECT_EQ(rig.encoder->pending.size(), 1u);
}

TEST(LookBehind, SixteenEntriesInsideTheWindowAndNoMore) {
  EncoderRig rig;
  rig.begin(kEpoch);
  for (int i = 0; i < 16; ++i) admit(*rig.encoder, packetAt(i * 12000));  // 180 ms span
  EXPECT_EQ(rig.encoder->pending.size(), 16u);
  EXPECT_EQ(raisedMessage([&] { admit(*rig.encoder, packetAt(16 * 12000 + 7000)); }),
            "Command lookbehind buffer exceeded");
  EXPECT_EQ(rig.encoder->pending.size(), 17u);
  EXPECT_EQ(rig.io.out(), "");
}

TEST(LookBehind, SixteenMebibytesHeldAndNoMore) {
  EncoderRig rig;
  rig.begin(kEpoch);
  admit(*rig.encoder, packetAt(0, 8388608));
  admit(*rig.encoder, packetAt(1000, 8388608));
  EXPECT_EQ(rig.encoder->pending.size(), 2u);

  EncoderRig over;
  over.begin(kEpoch);
  admit(*over.encoder, packetAt(0, 8388608));
  EXPECT_EQ(raisedMessage([&] { admit(*over.encoder, packetAt(1000, 8388609)); }),
            "Command lookbehind buffer exceeded");
  EXPECT_EQ(over.encoder->pending.size(), 2u);
}

// Random admissions and flushes, with each run of admissions starting at the
// previous cut as a take stamps its frames: the packets sent tile the timeline.
TEST(LookBehind, RandomTakesTileTheTimeline) {
  std::mt19937 random(12345);
  for (int take = 0; take < 300; ++take) {
    EncoderRig rig;
    rig.begin(kEpoch);
    std::int64_t next = 0;
    std::int64_t lastCut = 0;
    bool admitted = false;  // a take flushes only between frames: pause, then resume
    for (int step = 0; step < 60; ++step) {
      if (admitted && random() % 8 == 0) {
        admitted = false;
        const std::int64_t at = kEpoch + static_cast<std::int64_t>(random() % 4'000'000) - 500'000;
        lastCut = flush(*rig.encoder, at, random() % 2 == 0);
        next = lastCut;  // the first frame after a resume carries the cut
      } else {
        admit(*rig.encoder, packetAt(next, 1 + random() % 64, random() % 5 == 0));
        admitted = true;
        next += 1 + static_cast<std::int64_t>(random() % 60000);
      }
    }
    lastCut = flush(*rig.encoder, kEpoch + next + static_cast<std::int64_t>(random() % 100000));
    const auto sent = sentPackets(rig);
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_GE(sent[i].durationUs, 1);
      if (i > 0) {
        EXPECT_EQ(sent[i].ptsUs, sent[i - 1].ptsUs + sent[i - 1].durationUs) << "take " << take;
      }
    }
    if (!sent.empty()) {
      EXPECT_EQ(sent.front().ptsUs, 0);
      EXPECT_LE(sent.back().ptsUs + sent.back().durationUs, lastCut);
      EXPECT_EQ(sent.back().ptsUs + sent.back().durationUs, rig.encoder->emittedEnd);
    }
  }
}

// Arbitrary admission times and flushes: packets never overlap, never pass
// the cut they were sent under, and always last at least 1 µs.
TEST(LookBehind, RandomAdmissionsNeverOverlap) {
  std::mt19937 random(99);
  for (int take = 0; take < 300; ++take) {
    EncoderRig rig;
    rig.begin(kEpoch);
    std::int64_t pts = static_cast<std::int64_t>(random() % 100000);
    std::int64_t end = 0;
    for (int step = 0; step < 80; ++step) {
      const std::size_t before = rig.io.frames().size();
      if (random() % 6 == 0) {
        const std::int64_t cut = flush(*rig.encoder, kEpoch + static_cast<std::int64_t>(random() % 3'000'000));
        const auto frames = rig.io.frames();
        for (auto frame = frames.begin() + static_cast<std::ptrdiff_t>(before); frame != frames.end(); ++frame) {
          EXPECT_LE(frame->header["ptsUs"].get<std::int64_t>() + frame->header["durationUs"].get<std::int64_t>(), cut);
        }
        pts = std::max(pts, cut);
      } else {
        admit(*rig.encoder, packetAt(pts));
        pts += 1 + static_cast<std::int64_t>(random() % 90000);
      }
    }
    for (const auto& packet : sentPackets(rig)) {
      EXPECT_GE(packet.durationUs, 1);
      EXPECT_GE(packet.ptsUs, end);
      end = packet.ptsUs + packet.durationUs;
    }
  }
}

}  // namespace
}  // namespace tovek
