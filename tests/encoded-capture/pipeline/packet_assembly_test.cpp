#include "pipeline/packet_assembly.hpp"

#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "pipeline/capture_error.hpp"
#include "support/encoder_rig.hpp"

namespace tovek {
namespace {

using testing::EncoderRig;

EncodedSample withAtoms(nlohmann::json atoms) {
  EncodedSample sample = sampleFor(0, true);
  auto format = std::make_shared<FormatDescription>(*sample.format);
  format->extensionAtoms = std::move(atoms);
  sample.format = format;
  return sample;
}

TEST(PacketAssembly, FirstSampleAnnouncesTheStreamOnce) {
  EncoderRig rig;
  rig.begin(4242);
  encoded(*rig.encoder, sampleFor(0, true));
  encoded(*rig.encoder, sampleFor(33333, false));
  const auto frames = rig.io.frames();
  ASSERT_EQ(frames.size(), 1u);  // the packet waits in the look-behind buffer
  EXPECT_EQ(frames[0].header, (nlohmann::json{{"kind", "config"}, {"version", 1}, {"codec", "avc1.64001f"},
                                              {"width", 64}, {"height", 48}, {"epochUs", 4242},
                                              {"cursorPixels", "excluded"}}));
  EXPECT_EQ(frames[0].payload, (std::vector<std::uint8_t>{0x01, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00, 0x00}));
  ASSERT_EQ(rig.encoder->pending.size(), 2u);
  EXPECT_EQ(rig.encoder->pending[0].ptsUs, 0);
  EXPECT_TRUE(rig.encoder->pending[0].keyframe);
  EXPECT_EQ(rig.encoder->pending[1].ptsUs, 33333);
  EXPECT_FALSE(rig.encoder->pending[1].keyframe);
  const auto second = sampleFor(33333, false);
  std::vector<std::uint8_t> expected(second.data->dataLength());
  second.data->copyDataBytes(0, expected.size(), expected.data());
  EXPECT_EQ(rig.encoder->pending[1].bytes, expected);
}

TEST(PacketAssembly, CodecFromTheShortestRecord) {
  EncoderRig rig;
  rig.begin(0);
  encoded(*rig.encoder, withAtoms({{kAvcCAtom, nlohmann::json::binary({0x01, 0x42, 0x00, 0x0a})}}));
  EXPECT_EQ(rig.io.frames().at(0).header["codec"], "avc1.42000a");
}

TEST(PacketAssembly, KeyframeFlagFromTheFirstAttachment) {
  const struct {
    std::optional<nlohmann::json> attachments;
    bool keyframe;
  } cases[] = {
      {std::nullopt, true},
      {nlohmann::json::array(), true},
      {nlohmann::json::array({nlohmann::json::object()}), true},
      {nlohmann::json::array({{{kNotSyncKey, 1}}}), true},
      {nlohmann::json::array({{{kNotSyncKey, true}}}), false},
      {nlohmann::json::array({{{kNotSyncKey, false}}}), true},
      {nlohmann::json::array({nlohmann::json::object(), {{kNotSyncKey, true}}}), true},
  };
  for (const auto& c : cases) {
    EncoderRig rig;
    rig.begin(0);
    EncodedSample sample = sampleFor(0, true);
    sample.attachments = c.attachments;
    encoded(*rig.encoder, sample);
    EXPECT_EQ(rig.encoder->pending.at(0).keyframe, c.keyframe)
        << (c.attachments ? c.attachments->dump() : "none");
  }
}

TEST(PacketAssembly, PresentationTimeRoundsToWholeMicroseconds) {
  EncoderRig rig;
  rig.begin(0);
  EncodedSample sample = sampleFor(0, true);
  sample.presentationTime = {3, 2};  // 1.5 s
  encoded(*rig.encoder, sample);
  EXPECT_EQ(rig.encoder->pending.back().ptsUs, 1500000);
  sample.presentationTime = {5000001, 2000000};  // 2.5000005 s: a half rounds away from zero
  encoded(*rig.encoder, sample);
  EXPECT_EQ(rig.encoder->pending.back().ptsUs, 2500001);
}

TEST(PacketAssembly, LargestPacketIsAccepted) {
  EncoderRig rig;
  rig.begin(0);
  encoded(*rig.encoder, sampleFor(0, true, 8388608));
  EXPECT_EQ(rig.encoder->pending.at(0).bytes.size(), 8388608u);
}

TEST(PacketAssembly, Failures) {
  auto noFormat = sampleFor(0, true);
  noFormat.format = nullptr;
  auto noData = sampleFor(0, true);
  noData.data = nullptr;
  auto empty = sampleFor(0, true, 0);
  auto oversize = sampleFor(0, true, 8388609);
  auto failingCopy = sampleFor(0, true);
  failingCopy.data = std::make_shared<MemoryBlockBuffer>(std::vector<std::uint8_t>(8), -12700);
  const auto avcC = [](nlohmann::json value) { return withAtoms({{kAvcCAtom, std::move(value)}}); };

  const struct {
    const char* name;
    EncodedSample sample;
    std::string message;
    bool begun = true;
  } cases[] = {
      {"no format", noFormat, "Missing encoded format"},
      {"no data", noData, "Missing encoded format"},
      {"before go", sampleFor(0, true), "Missing encoded format", false},
      {"no extension", withAtoms(nullptr), "Missing avcC"},
      {"extension not a dictionary", withAtoms(nlohmann::json::array({1})), "Missing avcC"},
      {"no avcC entry", withAtoms({{"hvcC", nlohmann::json::binary({1, 2, 3, 4})}}), "Missing avcC"},
      {"avcC not bytes", avcC("01640a1f"), "Missing avcC"},
      {"avcC of 3 bytes", avcC(nlohmann::json::binary({1, 0x64, 0})), "Missing avcC"},
      {"empty packet", empty, "Oversize AVC packet"},
      {"oversize packet", oversize, "Oversize AVC packet"},
      {"failing copy", failingCopy, "Native status -12700"},
  };
  for (const auto& c : cases) {
    EncoderRig rig;
    if (c.begun) rig.begin(0);
    EXPECT_EQ(testing::raisedMessage([&] { encoded(*rig.encoder, c.sample); }), c.message) << c.name;
    EXPECT_TRUE(rig.encoder->pending.empty()) << c.name;
  }
}

TEST(PacketAssembly, AdmissionErrorsAreRaised) {
  EncoderRig rig;
  rig.begin(0);
  encoded(*rig.encoder, sampleFor(33333, true));
  EXPECT_EQ(testing::raisedMessage([&] { encoded(*rig.encoder, sampleFor(33333, false)); }), "Nonmonotonic encoder PTS");
  ASSERT_EQ(rig.encoder->pending.size(), 1u);
  EXPECT_TRUE(rig.encoder->pending[0].keyframe);
}

TEST(PacketAssembly, FailedConfigWriteLeavesTheStreamUnannounced) {
  EncoderRig rig;
  rig.begin(0);
  Process closed = rig.io.process();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  // A second encoder writing to a closed pipe shows the write error.
  ScriptedCompression compression;
  ManualTimerFactory timers;
  closed.out = fds[1];
  Encoder encoder(testing::smallSettings(),
                  EncoderServices{closed, compression, timers, std::make_unique<ManualQueue>()});
  encoder.epoch = 0;
  EXPECT_THROW(encoded(encoder, sampleFor(0, true)), PlatformError);
  EXPECT_FALSE(encoder.configured);
  ::close(fds[1]);
}

}  // namespace
}  // namespace tovek
