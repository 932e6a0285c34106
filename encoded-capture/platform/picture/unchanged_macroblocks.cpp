#include "platform/picture/unchanged_macroblocks.hpp"

#include <algorithm>
#include <cstring>

#include "platform/picture/vertical_shift.hpp"

namespace tovek {

namespace {

// Clears the flag of every block column where row `now` differs from row
// `before`, `block` bytes a column; whether the row differs. Most rows of a
// screen are unchanged, and one comparison of the whole row settles them; a
// column already known to differ is not compared again.
template <std::int32_t block>
bool markChangedColumns(const std::uint8_t* now, const std::uint8_t* before, std::int32_t width,
                        std::uint8_t* flags) {
  if (std::memcmp(now, before, static_cast<std::size_t>(width)) == 0) return false;
  const std::int32_t whole = width / block;
  for (std::int32_t column = 0; column < whole; ++column) {
    if (flags[column] != 0 && std::memcmp(now + column * block, before + column * block, block) != 0) {
      flags[column] = 0;
    }
  }
  const std::int32_t rest = width - whole * block;
  if (rest > 0 && flags[whole] != 0 &&
      std::memcmp(now + whole * block, before + whole * block, static_cast<std::size_t>(rest)) != 0) {
    flags[whole] = 0;
  }
  return true;
}

// Compares rows [first, end) of one plane, rows `stride` bytes apart, and
// notes those that differ in `differing`.
template <std::int32_t block>
void markChangedRows(const std::vector<std::uint8_t>& now, const std::vector<std::uint8_t>& before,
                     std::int32_t stride, std::int32_t first, std::int32_t end, std::uint8_t* flags,
                     std::vector<std::int32_t>& differing) {
  for (std::int32_t row = first; row < end; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    if (markChangedColumns<block>(now.data() + at, before.data() + at, stride, flags)) differing.push_back(row);
  }
}

// Copies the rows listed, of one plane, from `now` to `before`.
void copyRows(const std::vector<std::uint8_t>& now, std::vector<std::uint8_t>& before, std::int32_t stride,
              std::vector<std::int32_t>& rows) {
  for (const std::int32_t row : rows) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    std::memcpy(before.data() + at, now.data() + at, static_cast<std::size_t>(stride));
  }
  rows.clear();
}

}  // namespace

UnchangedMacroblocks::UnchangedMacroblocks(std::int32_t width, std::int32_t height)
    : columns_((width + 15) / 16),
      rows_((height + 15) / 16),
      flags_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

const std::vector<std::uint8_t>& UnchangedMacroblocks::compare(const I420Picture& picture) {
  shift_ = 0;
  if (!previous_) {
    previous_.emplace(picture);
    return flags_;
  }
  std::fill(flags_.begin(), flags_.end(), 1);
  const std::int32_t chromaRows = (picture.height + 1) / 2;
  for (std::int32_t row = 0; row < rows_; ++row) {
    std::uint8_t* flags = flags_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
    markChangedRows<16>(picture.y, previous_->y, picture.width, row * 16, std::min(row * 16 + 16, picture.height),
                        flags, differing_[0]);
    const std::int32_t chromaEnd = std::min(row * 8 + 8, chromaRows);
    markChangedRows<8>(picture.u, previous_->u, picture.chromaWidth(), row * 8, chromaEnd, flags, differing_[1]);
    markChangedRows<8>(picture.v, previous_->v, picture.chromaWidth(), row * 8, chromaEnd, flags, differing_[2]);
  }
  shift_ = verticalShift(previous_->y.data(), picture.y.data(), picture.width, picture.height, flags_);
  copyRows(picture.y, previous_->y, picture.width, differing_[0]);
  copyRows(picture.u, previous_->u, picture.chromaWidth(), differing_[1]);
  copyRows(picture.v, previous_->v, picture.chromaWidth(), differing_[2]);
  return flags_;
}

}  // namespace tovek
