/*
 * Shifts the frame_num of the encoder's slices by the count of pictures inserted since the last
 * IDR picture. renumber() splits an access unit, resets the count at an IDR slice, then either
 * hands the caller's own bytes back or builds a copy in which renumberSlice() has patched the
 * slices. Both paths note the last reference picture's number, from which insert() counts on, so
 * access units and insertions must come in stream order.
 */
#include "platform/h264/frame_numbering.hpp"

#include "platform/h264/rbsp.hpp"

namespace tovek {

namespace {

constexpr std::uint8_t kSlice = 1;
constexpr std::uint8_t kIdrSlice = 5;

bool isReference(std::uint8_t header) { return (header & 0x60) != 0; }

void putLength(std::size_t size, std::uint8_t* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
}

// The NAL units of a 4-byte length-prefixed access unit, or empty when a
// length runs past its end.
std::optional<std::vector<std::span<const std::uint8_t>>> unitsOf(std::span<const std::uint8_t> accessUnit) {
  std::vector<std::span<const std::uint8_t>> units;
  for (std::size_t at = 0; at < accessUnit.size();) {
    // Four length bytes and at least one of payload, so nal[0] can be read in every unit returned.
    if (accessUnit.size() - at < 5) return std::nullopt;
    const std::size_t size = (std::size_t{accessUnit[at]} << 24) | (std::size_t{accessUnit[at + 1]} << 16) |
                             (std::size_t{accessUnit[at + 2]} << 8) | accessUnit[at + 3];
    if (size == 0 || size > accessUnit.size() - at - 4) return std::nullopt;
    units.push_back(accessUnit.subspan(at + 4, size));
    at += 4 + size;
  }
  return units;
}

struct FrameNumberField {
  std::size_t bit;  // position in the unescaped payload after the NAL header
  std::uint32_t value;
};

std::optional<FrameNumberField> frameNumberOf(std::span<const std::uint8_t> slice, int width) {
  // Bits count from after the NAL header byte, where renumberSlice() also starts unescaping; the
  // two must agree.
  RbspReader header(slice.subspan(1));
  // first_mb_in_slice, slice_type, pic_parameter_set_id
  if (!header.unsignedGolomb() || !header.unsignedGolomb() || !header.unsignedGolomb()) return std::nullopt;
  const std::size_t bit = header.position();
  const auto value = header.bits(width);
  if (!value) return std::nullopt;
  return FrameNumberField{bit, *value};
}

}  // namespace

bool FrameNumbering::renumberSlice(std::span<const std::uint8_t> nal) {
  const auto field = frameNumberOf(nal, stream_.log2MaxFrameNum);
  if (!field) return false;
  const int width = stream_.log2MaxFrameNum;
  // Wraps as the field does: with 4 bits, 15 and 2 inserted give 17 % 16 = 1.
  const std::uint32_t renumbered = (field->value + inserted_) % (1u << width);
  if (isReference(nal[0])) lastNumber_ = renumbered;
  // Kept between slices: a frame's worth of fresh memory per slice showed
  // as page clearing in profiles.
  unescapeRbsp(nal.subspan(1), rbsp_);
  // Overwritten in place at the same width, highest bit first, so the rest of the slice keeps its
  // bit positions. Bit 10 is mask 0x20 of byte 1.
  for (int i = 0; i < width; ++i) {
    const std::size_t bit = field->bit + static_cast<std::size_t>(i);
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    std::uint8_t& byte = rbsp_[bit / 8];
    byte = ((renumbered >> (width - 1 - i)) & 1u) != 0 ? byte | mask : byte & ~mask;
  }
  // Kept as an offset, since growing the buffer may move it; the length is filled in last because
  // escaping the new number can change the size.
  const std::size_t start = renumbered_.size();
  renumbered_.resize(start + 4);
  renumbered_.push_back(nal[0]);
  appendEscaped(rbsp_, renumbered_);
  putLength(renumbered_.size() - start - 4, renumbered_.data() + start);
  return true;
}

std::optional<std::span<const std::uint8_t>> FrameNumbering::renumber(std::span<const std::uint8_t> accessUnit) {
  const auto units = unitsOf(accessUnit);
  if (!units) return std::nullopt;
  for (const auto& nal : *units) {
    if ((nal[0] & 0x1f) == kIdrSlice) inserted_ = 0;
  }
  // Nothing to shift, so no copy is made, but the numbers are still read for a later insert().
  if (inserted_ == 0) {
    for (const auto& nal : *units) {
      const std::uint8_t type = nal[0] & 0x1f;
      if ((type != kSlice && type != kIdrSlice) || !isReference(nal[0])) continue;
      const auto field = frameNumberOf(nal, stream_.log2MaxFrameNum);
      if (!field) return std::nullopt;
      lastNumber_ = field->value;
    }
    return accessUnit;
  }
  renumbered_.clear();
  for (const auto& nal : *units) {
    // An IDR slice has zeroed the count and returned above, so type 1 is enough here.
    if ((nal[0] & 0x1f) == kSlice) {
      if (!renumberSlice(nal)) return std::nullopt;
      continue;
    }
    const std::size_t start = renumbered_.size();
    renumbered_.resize(start + 4);
    putLength(nal.size(), renumbered_.data() + start);
    renumbered_.insert(renumbered_.end(), nal.begin(), nal.end());
  }
  return std::span<const std::uint8_t>(renumbered_);
}

std::uint32_t FrameNumbering::insert() {
  const std::uint32_t modulus = 1u << stream_.log2MaxFrameNum;
  inserted_ = (inserted_ + 1) % modulus;
  lastNumber_ = (lastNumber_ + 1) % modulus;
  return lastNumber_;
}

}  // namespace tovek
