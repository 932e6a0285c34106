/*
 * Writes one message as an 8-byte prefix holding two lengths, then the JSON header, then the
 * payload.
 */
#include "pipeline/transport.hpp"

#include <array>
#include <string>

#include "base/errors.hpp"
#include "base/process.hpp"

namespace tovek {

namespace {

// Most significant byte first: 300 is written as 0, 0, 1, 44.
void putBigEndian(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

void emit(int fd, const Header& header, std::span<const std::uint8_t> payload) {
  const std::string json = header.dump();
  // Both limits are tested before the first write, so a refused frame leaves no partial output,
  // and both sizes fit the 32-bit prefix fields.
  if (json.size() > kMaxHeaderBytes || payload.size() > kMaxPayloadBytes) {
    throw CaptureError("Frame exceeds transport limit");
  }
  std::array<std::uint8_t, 8> prefix{};
  putBigEndian(prefix.data(), static_cast<std::uint32_t>(json.size()));
  putBigEndian(prefix.data() + 4, static_cast<std::uint32_t>(payload.size()));
  writeAll(fd, prefix);
  writeAll(fd, {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()});
  writeAll(fd, payload);
}

}  // namespace tovek
