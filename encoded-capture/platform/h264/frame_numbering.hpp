// Frame numbers of a stream into which skipped pictures are inserted between
// the encoder's own: each inserted reference picture takes the next number,
// so the encoder's later slices are renumbered by the count inserted since
// their IDR picture.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/h264/stream_parameters.hpp"

namespace tovek {

class FrameNumbering {
 public:
  explicit FrameNumbering(const StreamParameters& stream) : stream_(stream) {}

  // The encoder's access unit (4-byte length-prefixed NAL units) with its
  // slices renumbered; the bytes stay valid until the next call. Empty when
  // a slice header cannot be read.
  std::optional<std::span<const std::uint8_t>> renumber(std::span<const std::uint8_t> accessUnit);
  // The number of an inserted picture that follows the last one, counted.
  std::uint32_t insert();

 private:
  bool renumberSlice(std::span<const std::uint8_t> nal);

  StreamParameters stream_;
  std::uint32_t inserted_ = 0;     // since the last IDR picture, modulo MaxFrameNum
  std::uint32_t lastNumber_ = 0;  // of the last reference picture sent
  std::vector<std::uint8_t> renumbered_;
  std::vector<std::uint8_t> rbsp_;  // scratch: the slice being renumbered, unescaped
};

}  // namespace tovek
