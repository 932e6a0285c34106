/*
 * Reads and writes H.264 payload bits, highest bit first, and converts whole payloads between
 * their escaped and plain forms. The reader drops escape bytes as it goes, and running out of data
 * gives an empty result that the larger reads pass on. The writer's bytes are plain: escaping is a
 * separate step, done by appendEscaped().
 */
#include "platform/h264/rbsp.hpp"

namespace tovek {

std::optional<std::uint32_t> RbspReader::next() {
  if (bit_ == 0) {
    if (byte_ >= nal_.size()) return std::nullopt;
    // 00 00 03: the 03 only keeps a start code out of the payload.
    if (byte_ >= 2 && nal_[byte_] == 3 && nal_[byte_ - 1] == 0 && nal_[byte_ - 2] == 0) ++byte_;
    // Checked again because the skipped 03 may have been the last byte.
    if (byte_ >= nal_.size()) return std::nullopt;
    current_ = nal_[byte_++];
    bit_ = 8;
  }
  --bit_;
  // Skipped escape bytes are not counted, so this matches positions in unescapeRbsp()'s output.
  ++read_;
  return (current_ >> bit_) & 1u;
}

std::optional<std::uint32_t> RbspReader::bits(int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    const auto bit = next();
    if (!bit) return std::nullopt;
    value = (value << 1) | *bit;
  }
  return value;
}

std::optional<std::uint32_t> RbspReader::unsignedGolomb() {
  int zeros = 0;
  for (;;) {
    const auto bit = next();
    if (!bit) return std::nullopt;
    if (*bit == 1) break;
    // At most 31 zeros keeps the result within 32 bits.
    if (++zeros > 31) return std::nullopt;
  }
  const auto rest = bits(zeros);
  if (!rest) return std::nullopt;
  // 00101 has two zeros, then 01: 3 + 1 = 4.
  return static_cast<std::uint32_t>(((std::uint64_t{1} << zeros) - 1) + *rest);
}

std::optional<std::int32_t> RbspReader::signedGolomb() {
  const auto code = unsignedGolomb();
  if (!code) return std::nullopt;
  // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
  const auto magnitude = static_cast<std::int32_t>((std::uint64_t{*code} + 1) / 2);
  return (*code & 1u) != 0 ? magnitude : -magnitude;
}

void RbspWriter::bits(std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (((value >> i) & 1u) << (7 - used_)));
    used_ = (used_ + 1) % 8;
  }
}

void RbspWriter::unsignedGolomb(std::uint32_t value) {
  // For 4 the code is 5, binary 101, so length is 2 and 00, 1, 01 are written.
  const std::uint64_t code = std::uint64_t{value} + 1;
  int length = 0;
  while ((code >> (length + 1)) != 0) ++length;
  bits(0, length);
  // The code's own leading one, then its low bits; written in two parts
  // because a 32-bit value's code is 33 bits long.
  bits(1, 1);
  bits(static_cast<std::uint32_t>(code & ((std::uint64_t{1} << length) - 1)), length);
}

void RbspWriter::signedGolomb(std::int32_t value) {
  const std::int64_t wide = value;
  unsignedGolomb(static_cast<std::uint32_t>(wide > 0 ? 2 * wide - 1 : -2 * wide));
}

void RbspWriter::align(std::uint32_t bit) {
  while (used_ != 0) bits(bit, 1);
}

void RbspWriter::trailingBits() {
  // Written even when already aligned, which then adds a whole byte, 0x80.
  bits(1, 1);
  align(0);
}

void unescapeRbsp(std::span<const std::uint8_t> nal, std::vector<std::uint8_t>& rbsp) {
  rbsp.clear();
  rbsp.reserve(nal.size());
  int zeros = 0;
  for (const std::uint8_t byte : nal) {
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    rbsp.push_back(byte);
  }
}

void appendEscaped(std::span<const std::uint8_t> rbsp, std::vector<std::uint8_t>& out) {
  int zeros = 0;
  for (const std::uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      out.push_back(3);
      // The inserted 03 breaks the run, so four zero bytes become 00 00 03 00 00.
      zeros = 0;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    out.push_back(byte);
  }
}

}  // namespace tovek
