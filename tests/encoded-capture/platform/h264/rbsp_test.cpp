#include "platform/h264/rbsp.hpp"

#include <gtest/gtest.h>

namespace tovek {
namespace {

// Fields written, escaped and read back come out as written, including runs
// of zero bytes that need emulation prevention, and the longest codes.
TEST(Rbsp, FieldsRoundTripThroughEscaping) {
  RbspWriter writer;
  const std::vector<std::uint32_t> codes = {0, 1, 2, 7, 255, 65535, 0xfffffffeu};
  const std::vector<std::int32_t> signedCodes = {0, 1, -1, 2, -2, 1000000, -1000000, 2147483647};
  for (const auto code : codes) writer.unsignedGolomb(code);
  for (const auto code : signedCodes) writer.signedGolomb(code);
  writer.bits(0, 32);  // four zero bytes, then values that a start code would begin with
  writer.bits(0x000001, 24);
  writer.bits(0x000003, 24);
  writer.trailingBits();

  std::vector<std::uint8_t> escaped;
  appendEscaped(writer.bytes(), escaped);
  for (std::size_t i = 2; i < escaped.size(); ++i) {
    ASSERT_FALSE(escaped[i - 2] == 0 && escaped[i - 1] == 0 && escaped[i] <= 2) << "start code at " << i;
  }
  std::vector<std::uint8_t> unescaped = {9, 9};  // replaced, not appended to
  unescapeRbsp(escaped, unescaped);
  EXPECT_EQ(unescaped, writer.bytes());

  RbspReader reader(escaped);
  for (const auto code : codes) EXPECT_EQ(reader.unsignedGolomb(), code);
  for (const auto code : signedCodes) EXPECT_EQ(reader.signedGolomb(), code);
  EXPECT_EQ(reader.bits(32), 0u);
  EXPECT_EQ(reader.bits(24), 1u);
  EXPECT_EQ(reader.bits(24), 3u);
  EXPECT_EQ(reader.bits(1), 1u);  // the stop bit, then zeros to the byte's end
  while (const auto bit = reader.bits(1)) EXPECT_EQ(*bit, 0u);
  EXPECT_EQ(reader.position(), writer.bytes().size() * 8);
}

}  // namespace
}  // namespace tovek
