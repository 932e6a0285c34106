#include "pipeline/transport.hpp"

#include <algorithm>
#include <string>

#include "base/errors.hpp"
#include "base/process.hpp"

namespace tovek {

namespace {

void putBigEndian(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> frameBytes(const Header& header, std::span<const std::uint8_t> payload) {
  const std::string json = header.dump();
  if (json.size() > kMaxHeaderBytes || payload.size() > kMaxPayloadBytes) {
    throw CaptureError("Frame exceeds transport limit");
  }
  std::vector<std::uint8_t> frame(8 + json.size() + payload.size());
  putBigEndian(frame.data(), static_cast<std::uint32_t>(json.size()));
  putBigEndian(frame.data() + 4, static_cast<std::uint32_t>(payload.size()));
  std::copy(json.begin(), json.end(), frame.begin() + 8);
  std::copy(payload.begin(), payload.end(), frame.begin() + 8 + static_cast<std::ptrdiff_t>(json.size()));
  return frame;
}

void emit(const Process& process, const Header& header, std::span<const std::uint8_t> payload) {
  process.writeOut(frameBytes(header, payload));
}

}  // namespace tovek
