/*
 * Splits captured bytes into transport frames and rebuilds an H.264 Annex B stream from them. A
 * frame is two 4-byte big-endian lengths, a JSON header and a payload, and parseTransport collects
 * frames until the bytes end or break off. annexB then goes by each header's kind: config payloads
 * give parameter sets, packet payloads give NAL units, and appendUnit puts a start code before
 * each. Its problems are collected as text, and units appended before one stay in the stream.
 */
#include "transport_video.hpp"

namespace tovek {

namespace {

std::size_t bigEndian(const std::uint8_t* at, int count) {
  std::size_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | at[i];
  return value;
}

void appendUnit(std::string& stream, const std::uint8_t* unit, std::size_t length) {
  // The length is passed because the literal starts with null bytes and would count as empty
  // without it.
  stream.append("\0\0\0\1", 4);
  stream.append(reinterpret_cast<const char*>(unit), length);
}

void appendParameterSets(std::string& stream, const std::vector<std::uint8_t>& record,
                         std::vector<std::string>& problems) {
  // The low two bits of byte 4 hold the length size minus one, so 3 means the 4-byte prefixes
  // appendPacket reads.
  if (record.size() < 6 || (record[4] & 3) != 3) {
    problems.push_back("configuration record without 4-byte NAL lengths");
    return;
  }
  std::size_t at = 5;
  for (int set = 0; set < 2; ++set) {  // SPS, then PPS
    if (at >= record.size()) break;
    // The SPS count sits in the low five bits of its byte (0xe1 gives 1); the PPS count fills its
    // byte.
    const std::size_t count = record[at++] & (set == 0 ? 0x1f : 0xff);
    for (std::size_t i = 0; i < count && at + 2 <= record.size(); ++i) {
      const std::size_t length = bigEndian(&record[at], 2);
      if (at + 2 + length > record.size()) {
        problems.push_back("parameter set past the record's end");
        return;
      }
      appendUnit(stream, &record[at + 2], length);
      at += 2 + length;
    }
  }
}

void appendPacket(std::string& stream, const std::vector<std::uint8_t>& bytes,
                  std::vector<std::string>& problems) {
  for (std::size_t at = 0; at < bytes.size();) {
    // With fewer than four bytes left, the packet's size stands in as a length that is sure to
    // fail the next check.
    const std::size_t length = at + 4 <= bytes.size() ? bigEndian(&bytes[at], 4) : bytes.size();
    if (at + 4 + length > bytes.size() || length == 0) {
      problems.push_back("NAL unit past the packet's end");
      return;
    }
    const auto type = bytes[at + 4] & 0x1f;
    // Only reported: the unit is still copied below.
    if (type == 7 || type == 8) problems.push_back("parameter set inside a packet");
    appendUnit(stream, &bytes[at + 4], length);
    at += 4 + length;
  }
}

}  // namespace

TransportStream parseTransport(const std::string& bytes) {
  TransportStream stream;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Tested first, so that the lengths are there to read and the subtraction below cannot wrap.
    if (bytes.size() - at < 8 ||
        bytes.size() - at - 8 < bigEndian(data + at, 4) + bigEndian(data + at + 4, 4)) {
      stream.torn = true;
      break;
    }
    const std::size_t n = bigEndian(data + at, 4), m = bigEndian(data + at + 4, 4);
    TransportFrame frame;
    // A header that is not valid JSON makes parse throw; torn reports only missing bytes.
    frame.header = nlohmann::json::parse(bytes.substr(at + 8, n));
    frame.payload.assign(data + at + 8 + n, data + at + 8 + n + m);
    stream.frames.push_back(std::move(frame));
    at += 8 + n + m;
  }
  return stream;
}

std::string annexB(const std::vector<TransportFrame>& frames, std::vector<std::string>& problems) {
  std::string stream;
  for (const auto& frame : frames) {
    if (frame.header["kind"] == "config") appendParameterSets(stream, frame.payload, problems);
    if (frame.header["kind"] == "packet") appendPacket(stream, frame.payload, problems);
  }
  return stream;
}

}  // namespace tovek
