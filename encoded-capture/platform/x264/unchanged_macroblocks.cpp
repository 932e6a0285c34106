#include "platform/x264/unchanged_macroblocks.hpp"

#include <algorithm>
#include <cstring>

namespace tovek {

namespace {

// Clears the flag of every block column where row `now` differs from row
// `before`, `block` bytes a column, and leaves `before` equal to `now`. Most
// rows of a screen are unchanged, and one comparison of the whole row settles
// them; a column already known to differ is not compared again.
template <std::int32_t block>
void markChangedColumns(const std::uint8_t* now, std::uint8_t* before, std::int32_t width,
                        std::uint8_t* flags) {
  if (std::memcmp(now, before, static_cast<std::size_t>(width)) == 0) return;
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
  std::memcpy(before, now, static_cast<std::size_t>(width));
}

// Compares rows [first, end) of one plane, rows `stride` bytes apart.
template <std::int32_t block>
void markChangedRows(const std::vector<std::uint8_t>& now, std::vector<std::uint8_t>& before, std::int32_t stride,
                     std::int32_t first, std::int32_t end, std::uint8_t* flags) {
  for (std::int32_t row = first; row < end; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    markChangedColumns<block>(now.data() + at, before.data() + at, stride, flags);
  }
}

}  // namespace

UnchangedMacroblocks::UnchangedMacroblocks(std::int32_t width, std::int32_t height)
    : columns_((width + 15) / 16),
      rows_((height + 15) / 16),
      flags_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

const std::vector<std::uint8_t>& UnchangedMacroblocks::compare(const I420Picture& picture) {
  if (!previous_) {
    previous_.emplace(picture);
    return flags_;
  }
  std::fill(flags_.begin(), flags_.end(), 1);
  const std::int32_t chromaRows = (picture.height + 1) / 2;
  for (std::int32_t row = 0; row < rows_; ++row) {
    std::uint8_t* flags = flags_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
    markChangedRows<16>(picture.y, previous_->y, picture.width, row * 16, std::min(row * 16 + 16, picture.height),
                        flags);
    const std::int32_t chromaEnd = std::min(row * 8 + 8, chromaRows);
    markChangedRows<8>(picture.u, previous_->u, picture.chromaWidth(), row * 8, chromaEnd, flags);
    markChangedRows<8>(picture.v, previous_->v, picture.chromaWidth(), row * 8, chromaEnd, flags);
  }
  return flags_;
}

}  // namespace tovek
