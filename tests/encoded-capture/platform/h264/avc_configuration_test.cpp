/*
 * Builds the decoder configuration record byte by byte and compares it with what the code under
 * test returns for the same parameter sets. The expected record is a common head followed by a
 * tail that only the High profiles have. A second table holds sets that must yield no record at
 * all.
 */
#include "platform/h264/avc_configuration.hpp"

#include <gtest/gtest.h>

namespace tovek {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kPps = {0x68, 0xee, 0x3c, 0x80};

// Profile, compatibility and level are copied from the three bytes after the SPS's NAL header.
// Sizes are 16 bits with the high byte fixed at 0, so this serves only parameter sets under 256
// bytes.
Bytes recordHead(const Bytes& sps) {
  Bytes record = {0x01, sps[1], sps[2], sps[3], 0xff, 0xe1, 0x00, static_cast<std::uint8_t>(sps.size())};
  record.insert(record.end(), sps.begin(), sps.end());
  record.insert(record.end(), {0x01, 0x00, static_cast<std::uint8_t>(kPps.size())});
  record.insert(record.end(), kPps.begin(), kPps.end());
  return record;
}

TEST(AvcDecoderConfiguration, LaysOutTheRecordForEachProfile) {
  const struct {
    const char* name;
    Bytes sps;
    Bytes tail;  // what follows the PPS
  } cases[] = {
      // Constrained Baseline carries no chroma fields.
      {"baseline", {0x67, 0x42, 0xc0, 0x1e, 0xda, 0x02, 0x80}, {}},
      // High 4:2:0 8-bit: sps_id 0, chroma_format_idc 1, depths 0.
      {"high", {0x67, 0x64, 0x00, 0x1f, 0xac}, {0xfd, 0xf8, 0xf8, 0x00}},
      // High 4:2:2 10-bit: chroma_format_idc 2, both depths 10.
      {"high 4:2:2", {0x67, 0x7a, 0x00, 0x28, 0xb6, 0xc0}, {0xfe, 0xfa, 0xfa, 0x00}},
      // sps_id 2^22-1 puts 00 00 runs in the payload; the 03 bytes that
      // guard them are not data.
      {"emulation prevention",
       {0x67, 0x64, 0x00, 0x1f, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x03, 0x02, 0xe0},
       {0xfd, 0xf8, 0xf8, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes expected = recordHead(c.sps);
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(avcDecoderConfiguration(c.sps, kPps), expected) << c.name;
  }
}

// The cut SPS ending in 0xa0 reads as bits 1 010 0000: sps_id 0, chroma format 1, then zeros that
// never complete a depth code. In 0x94 the bits 1 00101 give chroma format 4, past the highest
// valid value of 3.
TEST(AvcDecoderConfiguration, RefusesParameterSetsItCannotRead) {
  const struct {
    const char* name;
    Bytes sps;
    Bytes pps;
  } cases[] = {
      {"SPS of 3 bytes", {0x67, 0x42, 0xc0}, kPps},
      {"no PPS", {0x67, 0x42, 0xc0, 0x1e}, {}},
      {"High SPS cut before its chroma format", {0x67, 0x64, 0x00, 0x1f}, kPps},
      {"High SPS cut inside its bit depths", {0x67, 0x64, 0x00, 0x1f, 0xa0}, kPps},
      {"chroma format 4", {0x67, 0x64, 0x00, 0x1f, 0x94, 0xff}, kPps},
  };
  for (const auto& c : cases) EXPECT_EQ(avcDecoderConfiguration(c.sps, c.pps), std::nullopt) << c.name;
}

}  // namespace
}  // namespace tovek
