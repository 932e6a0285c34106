/*
 * Passes encoded samples straight to the assembly step and checks the frames that reach the
 * output. The first sample makes it write a config frame built from the session's configuration
 * record, and samples then go into the look-behind buffer as packets. A packet's duration is known
 * only from the next packet or a flush, so tests call settle before they look for packets. The
 * take must have begun first, since its start time goes into the config frame.
 */
#include "pipeline/packet_assembly.hpp"

#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;

EncodedSample sampleOf(const std::vector<std::uint8_t>& bytes, std::int64_t ptsUs, bool keyframe) {
  return {bytes, ptsUs, keyframe};
}

// Sends what the look-behind buffer holds, as a stop at `streamUs` would.
void settle(EncoderRig& rig, std::int64_t streamUs = 10'000'000) { rig.encoder->lookBehind.flush(streamUs); }

// The codec string is bytes 1 to 3 of the record in hex: 64, 00, 1f. The whole record travels as
// the config payload. The first packet lasts until the second, 33333 us, and the second until the
// cut at 66666.
TEST(PacketAssembly, FirstSampleAnnouncesTheStreamOnce) {
  EncoderRig rig;
  rig.begin(4242);
  const auto first = frameBytes(0);
  const auto second = frameBytes(33333);
  encoded(*rig.encoder, sampleOf(first, 0, true));
  encoded(*rig.encoder, sampleOf(second, 33333, false));
  auto frames = rig.io.frames();
  ASSERT_EQ(frames.size(), 1u);  // the packets wait in the look-behind buffer
  EXPECT_EQ(frames[0].header, (nlohmann::json{{"kind", "config"}, {"version", 1}, {"codec", "avc1.64001f"},
                                              {"width", 64}, {"height", 48}, {"epochUs", 4242},
                                              {"cursorPixels", "excluded"}}));
  EXPECT_EQ(frames[0].payload, (std::vector<std::uint8_t>{0x01, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00, 0x00}));
  settle(rig, 66666);
  frames = rig.io.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].header, (nlohmann::json{{"kind", "packet"}, {"ptsUs", 0}, {"durationUs", 33333},
                                              {"keyframe", true}}));
  EXPECT_EQ(frames[1].payload, first);
  EXPECT_EQ(frames[2].header["keyframe"], false);
  EXPECT_EQ(frames[2].payload, second);
}

// Four bytes are just enough, as the codec string needs bytes 1 to 3: 42, 00, 0a.
TEST(PacketAssembly, CodecFromTheShortestRecord) {
  EncoderRig rig;
  rig.begin(0);
  rig.session().configuration = {0x01, 0x42, 0x00, 0x0a};
  encoded(*rig.encoder, sampleOf(frameBytes(0), 0, true));
  EXPECT_EQ(rig.io.frames().at(0).header["codec"], "avc1.42000a");
}

// 8388608 bytes is 8 MiB, the last size accepted; one byte more is refused in the cases below.
// Frame 0 is the config, so the packet is frame 1.
TEST(PacketAssembly, LargestPacketIsAccepted) {
  EncoderRig rig;
  rig.begin(0);
  encoded(*rig.encoder, sampleOf(frameBytes(0, 8388608), 0, true));
  settle(rig);
  EXPECT_EQ(rig.io.frames().at(1).payload.size(), 8388608u);
}

TEST(PacketAssembly, Failures) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> configuration;
    std::size_t size;
    std::string message;
  } cases[] = {
      {"avcC of 3 bytes", {1, 0x64, 0}, 16, "Missing avcC"},
      {"empty packet", {1, 0x64, 0, 0x1f}, 0, "Oversize AVC packet"},
      {"oversize packet", {1, 0x64, 0, 0x1f}, 8388609, "Oversize AVC packet"},
  };
  for (const auto& c : cases) {
    EncoderRig rig;
    rig.begin(0);
    rig.session().configuration = c.configuration;
    const auto bytes = frameBytes(0, c.size);
    EXPECT_EQ(testing::raisedMessage([&] { encoded(*rig.encoder, sampleOf(bytes, 0, true)); }), c.message)
        << c.name;
    // Flushing proves that the refused sample never entered the buffer, rather than just waiting
    // there unsent.
    settle(rig);
    EXPECT_EQ(rig.packets().size(), 0u) << c.name;
  }
}

// The refused sample leaves the first one in place. With no successor it lasts until the cut,
// 10000000 - 33333 = 9966667 us.
TEST(PacketAssembly, AdmissionErrorsAreRaised) {
  EncoderRig rig;
  rig.begin(0);
  encoded(*rig.encoder, sampleOf(frameBytes(33333), 33333, true));
  EXPECT_EQ(testing::raisedMessage([&] { encoded(*rig.encoder, sampleOf(frameBytes(33333), 33333, false)); }),
            "Nonmonotonic encoder PTS");
  settle(rig);
  EXPECT_EQ(rig.packets(), (std::vector<testing::SentPacket>{{33333, 10'000'000 - 33333, true}}));
}

// With the read end closed and SIGPIPE ignored, the write fails with an error instead of killing
// the test process. The flag must be set only after the config is written, or a failed write would
// pass for an announced stream.
TEST(PacketAssembly, FailedConfigWriteLeavesTheStreamUnannounced) {
  testing::CapturedProcess io;
  Process closed = io.process();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  ScriptedCompression compression;
  ManualTimerFactory timers;
  closed.out = fds[1];
  Encoder encoder(testing::smallSettings(),
                  EncoderServices{closed, compression, timers, std::make_unique<ManualQueue>()});
  encoder.timeline.begin(0);
  const auto bytes = frameBytes(0);
  EXPECT_THROW(encoded(encoder, sampleOf(bytes, 0, true)), PlatformError);
  EXPECT_FALSE(encoder.configured);
  ::close(fds[1]);
}

}  // namespace
}  // namespace tovek
