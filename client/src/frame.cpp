/*
 * Cuts a byte stream from a file descriptor into frames. next() reads the eight length bytes,
 * checks them, then reads header and payload through readExactly(), which waits for data before
 * each read when there is a deadline. An end of stream counts as clean only before a frame's first
 * byte.
 */
#include "tovek/client/frame.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tovek::client {

namespace {

std::uint32_t bigEndian32(const std::uint8_t* at) {
  // Each byte is widened before its shift, since a plain byte would become a signed int and
  // overflow at 24 bits. Bytes 00 00 01 02 give 256 + 2 = 258.
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

void waitReadable(int fd, Deadline deadline) {
  if (!deadline) return;
  for (;;) {
    // Rounded up, so that 0.3 ms left still polls for 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw Timeout("no frame from the helper in time");
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    // A hang-up also makes poll return a positive count; the read that follows then sees the end
    // of the stream.
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

}  // namespace

std::string Frame::kind() const { return header.at("kind").get<std::string>(); }

bool FrameReader::readExactly(std::uint8_t* into, std::size_t count, Deadline deadline) {
  std::size_t got = 0;
  while (got < count) {
    // The deadline is a fixed point in time, so a frame that trickles in gets no extra time per
    // piece.
    waitReadable(fd_, deadline);
    const ssize_t n = ::read(fd_, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "reading the helper's output");
    if (n == 0) {
      if (got == 0) return false;
      throw ProtocolError("the helper's output ends inside a frame");
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<Frame> FrameReader::next(Deadline deadline) {
  std::uint8_t prefix[8];
  if (!readExactly(prefix, sizeof prefix, deadline)) return std::nullopt;
  const std::uint32_t headerBytes = bigEndian32(prefix);
  const std::uint32_t payloadBytes = bigEndian32(prefix + 4);
  // Checked before the buffers are sized, so a corrupt length cannot cause a huge allocation.
  if (headerBytes == 0 || headerBytes > kMaxHeaderBytes || payloadBytes > kMaxPayloadBytes) {
    throw ProtocolError("frame lengths " + std::to_string(headerBytes) + " and " + std::to_string(payloadBytes) +
                        " are outside the transport limits");
  }
  std::string text(headerBytes, '\0');
  Frame frame;
  frame.payload.resize(payloadBytes);
  // The stream has already begun this frame: an end inside it is torn, not clean.
  if (!readExactly(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), deadline) ||
      (payloadBytes > 0 && !readExactly(frame.payload.data(), payloadBytes, deadline))) {
    throw ProtocolError("the helper's output ends inside a frame");
  }
  // With exceptions turned off, bad JSON yields a discarded value, which fails the is_object()
  // test below.
  frame.header = nlohmann::json::parse(text, nullptr, false);
  if (!frame.header.is_object() || !frame.header.contains("kind") || !frame.header["kind"].is_string()) {
    throw ProtocolError("frame header is not a JSON object with a kind: " + text);
  }
  return frame;
}

}  // namespace tovek::client
