// Bit-level reading and writing of H.264 NAL unit payloads: fixed-width
// fields, Exp-Golomb codes, and the emulation-prevention bytes that keep a
// start code out of the payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovek {

// Reads an escaped NAL unit payload, skipping emulation-prevention bytes.
// Every read is empty once the payload runs out (or a code is malformed).
class RbspReader {
 public:
  explicit RbspReader(std::span<const std::uint8_t> nal) : nal_(nal) {}

  std::optional<std::uint32_t> bits(int count);
  std::optional<std::uint32_t> unsignedGolomb();  // ue(v)
  std::optional<std::int32_t> signedGolomb();     // se(v)
  // Bits read so far, emulation-prevention bytes not counted.
  std::size_t position() const { return read_; }

 private:
  std::optional<std::uint32_t> next();

  std::span<const std::uint8_t> nal_;
  std::size_t byte_ = 0;
  int bit_ = 0;
  std::uint8_t current_ = 0;
  std::size_t read_ = 0;
};

// Builds an unescaped payload bit by bit.
class RbspWriter {
 public:
  void bits(std::uint32_t value, int count);
  void unsignedGolomb(std::uint32_t value);
  void signedGolomb(std::int32_t value);
  // rbsp_trailing_bits: a one, then zeros up to the byte boundary.
  void trailingBits();
  // Fills the last byte with `bit`.
  void align(std::uint32_t bit);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int used_ = 0;  // bits used in the last byte
};

// Replaces `rbsp` with the payload, emulation-prevention bytes removed.
void unescapeRbsp(std::span<const std::uint8_t> nal, std::vector<std::uint8_t>& rbsp);
// Appends `rbsp` to `out` with emulation-prevention bytes inserted.
void appendEscaped(std::span<const std::uint8_t> rbsp, std::vector<std::uint8_t>& out);

}  // namespace tovek
